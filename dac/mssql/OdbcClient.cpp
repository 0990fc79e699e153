/*
 * Wraps the ODBC API for a SQL Server connection: handles that free themselves, diagnostics turned
 * into exceptions, driver choice, connection strings, reading result cells and binding input
 * parameters. NewEnvironment yields the environment Handle, InstalledDrivers and ChooseDriver pick
 * a driver name, and JoinAttributes builds the text that Connect turns into a connection Handle.
 * Failed calls go through Check or RaiseError, which throw with the SQLSTATE and native code of
 * the first diagnostic record. ColumnDataType picks each column's data type, ReadColumn reads a
 * cell by that type, and BoundParams keeps every bound value in its own heap slot until Clear.
 */
#include "OdbcClient.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>

#include "ADConnDef.h"
#include "ADDateTimeText.h"
#include "ADError.h"
#include "DateUtils.h"

// ToWide and FromWide copy char16_t and SQLWCHAR element by element, which keeps the text intact
// only when both are 16-bit units.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR must be UTF-16");

namespace odbc {

// SQL Server's own types, as its drivers report them.
constexpr SQLSMALLINT kSqlSsTime2 = -154;
constexpr SQLSMALLINT kSqlSsTimestampOffset = -155;
// Beyond this many diagnostic records the rest adds nothing for the user.
constexpr SQLSMALLINT kMaxDiagRecords = 16;

namespace {

// The appended 0 lets the result be passed with SQL_NTS, as Connect does.
std::vector<SQLWCHAR> ToWide(const UnicodeString& s) {
  std::vector<SQLWCHAR> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

// `length` counts characters, not bytes, and must exclude any terminator.
UnicodeString FromWide(const SQLWCHAR* s, size_t length) { return UnicodeString(s, s + length); }

// Widens each byte to one UTF-16 unit, so it suits only ASCII text such as the fixed messages
// built here.
UnicodeString Ascii(std::string_view s) { return UnicodeString(s.begin(), s.end()); }

// Characters a driver reports for a text buffer of `size` after a call
// that gave `length`: never more than fit before the terminator.
size_t Got(SQLSMALLINT length, size_t size) {
  // A negative length counts as 0, and a length of `size` or more is cut to size - 1; for example,
  // 600 with a 512-unit buffer gives 511.
  return std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), size - 1);
}

}  // namespace

// ---- handles and diagnostics ----------------------------------------------

Handle::Handle(short type, void* parent) : fType(type) {
  SQLHANDLE h = SQL_NULL_HANDLE;
  // A null parent is what NewEnvironment passes for the environment itself; connection and
  // statement handles need their parent's handle.
  const SQLRETURN rc = SQLAllocHandle(type, parent, &h);
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostics of a failed allocation sit on the parent, an environment for a connection
    // and otherwise a connection, and RaiseError always throws. So the message below is reached
    // only when there is no parent or the handle was an environment.
    if (parent && type != SQL_HANDLE_ENV) RaiseError(type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent, rc);
    throw EADException(u"Cannot allocate an ODBC environment: the ODBC driver manager failed");
  }
  fHandle = h;
}

// The moved-from handle is left null, so its destructor frees nothing.
Handle::Handle(Handle&& o) noexcept : fType(o.fType), fHandle(std::exchange(o.fHandle, nullptr)) {}

Handle& Handle::operator=(Handle&& o) noexcept {
  if (this != &o) {
    // The handle this object held is freed before it takes the other's.
    reset();
    fType = o.fType;
    fHandle = std::exchange(o.fHandle, nullptr);
  }
  return *this;
}

Handle::~Handle() { reset(); }

void Handle::reset() noexcept {
  // exchange nulls the member first, so a second reset or the destructor after reset frees
  // nothing.
  if (void* h = std::exchange(fHandle, nullptr)) {
    if (fType == SQL_HANDLE_DBC) SQLDisconnect(h);  // fails harmlessly when never connected
    SQLFreeHandle(fType, h);
  }
}

// Gathers up to kMaxDiagRecords diagnostic records of the handle, one per line, and always throws.
// The SQLSTATE and native error come from the first record only.
void RaiseError(short handleType, void* handle, short rc) {
  UnicodeString message;
  UnicodeString state;
  int32_t nativeError = 0;
  // Reused for every record and grown when one record's message is longer.
  std::vector<SQLWCHAR> text(1024);
  for (SQLSMALLINT rec = 1; rec <= kMaxDiagRecords; ++rec) {
    SQLWCHAR recState[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRecW(handleType, handle, rec, recState, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
    // The reported length is in characters, without the terminator, so a length equal to the
    // buffer size already means the text was cut.
    if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      // A longer message than the buffer: read the record again, whole.
      text.resize(static_cast<size_t>(length) + 1);
      r = SQLGetDiagRecW(handleType, handle, rec, recState, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                         &length);
    }
    // SQL_NO_DATA after the last record ends the loop here, and so does any other failure.
    if (!SQL_SUCCEEDED(r)) break;
    if (rec == 1) {
      state = FromWide(recState, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(recState)));
      nativeError = native;
    }
    if (!message.empty()) message += u'\n';
    // Got guards against a length the driver reports beyond what the buffer holds.
    message += FromWide(text.data(), Got(length, text.size()));
  }
  // With no readable record, the return code is the only detail left.
  if (message.empty()) message = Ascii("ODBC call failed with return code " + std::to_string(rc));
  throw EADDBEngineException(std::move(message), nativeError, std::move(state));
}

void Check(short rc, const Handle& h) {
  if (!SQL_SUCCEEDED(rc)) RaiseError(h.type(), h.get(), rc);
}

Handle NewEnvironment() {
  Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  // ODBC 3 behaviour has to be set on the environment before any connection handle is allocated
  // from it.
  Check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), env);
  return env;
}

// ---- drivers ----------------------------------------------------------------

std::vector<UnicodeString> InstalledDrivers(const Handle& env) {
  std::vector<UnicodeString> names;
  // A name longer than 511 characters is cut; the attribute text is read only to satisfy the call
  // and is then ignored.
  std::vector<SQLWCHAR> name(512), attrs(2048);
  // The first call restarts the list and every later call asks for the next driver.
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLSMALLINT nameLen = 0, attrLen = 0;
    const SQLRETURN rc = SQLDriversW(env.get(), direction, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                     &nameLen, attrs.data(), static_cast<SQLSMALLINT>(attrs.size()), &attrLen);
    // SQL_NO_DATA marks the end of the list, and an empty list gives an empty vector.
    if (rc == SQL_NO_DATA) break;
    Check(rc, env);
    names.push_back(FromWide(name.data(), Got(nameLen, name.size())));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

// The order sets the preference: ChooseDriver takes the first of these that is installed.
const std::vector<UnicodeString>& PreferredDrivers() {
  static const std::vector<UnicodeString> names = {
      u"SQL SERVER NATIVE CLIENT 11.0", u"SQL SERVER NATIVE CLIENT 10.0", u"SQL NATIVE CLIENT", u"SQL SERVER",
      u"ODBC Driver 18 for SQL Server", u"ODBC Driver 17 for SQL Server", u"FreeTDS"};
  return names;
}

// The loops run over the preferred names first, so the order of PreferredDrivers wins, not the
// order of installation. The installed spelling is returned, and the names are compared with
// SameTextAZ.
UnicodeString ChooseDriver(const std::vector<UnicodeString>& installed) {
  for (const auto& wanted : PreferredDrivers())
    for (const auto& name : installed)
      if (SameTextAZ(wanted, name)) return name;
  // Reached only when no preferred name matches; the exception lists every name that was looked
  // for.
  UnicodeString list;
  for (const auto& wanted : PreferredDrivers()) {
    if (!list.empty()) list += u", ";
    list += u"\"" + wanted + u"\"";
  }
  throw EADException(u"No ODBC driver for Microsoft SQL Server is installed; looked for " + list);
}

// ---- connection strings -------------------------------------------------------

UnicodeString QuoteValue(const UnicodeString& value) {
  // Leading or trailing spaces or tabs would be trimmed by a reader such as SplitAttributes, so
  // they force braces too.
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  // For example, "a;b" becomes "{a;b}" and "x}y" becomes "{x}}y}"; an empty value and "abc" are
  // returned unchanged.
  const bool needs = value.find_first_of(u";{}=") != UnicodeString::npos ||
                     (!value.empty() && (blank(value.front()) || blank(value.back())));
  if (!needs) return value;
  UnicodeString out = u"{";
  for (char16_t c : value) {
    out += c;
    // A closing brace inside braces is written twice, which SplitAttributes reads back as one.
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

// Only spaces and tabs are stripped, the same blanks QuoteValue checks.
static UnicodeString Trim(const UnicodeString& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// Reads "key=value" pairs separated by ";" into the order they appear, keeping duplicates. For
// example, "Driver={SQL Server}; Server = host ;x" gives ("Driver", "SQL Server") and ("Server",
// "host"), and the piece "x" is dropped.
Attributes SplitAttributes(const UnicodeString& text) {
  Attributes out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find(u'=', i);
    const size_t semi = text.find(u';', i);
    // No "=" before the next ";", or none at all, means the piece holds no pair and is skipped.
    if (eq == UnicodeString::npos || (semi != UnicodeString::npos && semi < eq)) {
      if (semi == UnicodeString::npos) break;  // a piece without "=" carries no attribute
      i = semi + 1;
      continue;
    }
    UnicodeString key = Trim(text.substr(i, eq - i));
    size_t j = eq + 1;
    while (j < text.size() && (text[j] == u' ' || text[j] == u'\t')) ++j;
    UnicodeString value;
    // A braced value keeps its blanks and any ";" or "=", and ends at the first single "}".
    if (j < text.size() && text[j] == u'{') {
      for (++j; j < text.size(); ++j) {
        if (text[j] == u'}') {
          // "}}" stands for one literal "}" and does not end the value.
          if (j + 1 < text.size() && text[j + 1] == u'}') {
            value += u'}';
            ++j;
            continue;
          }
          ++j;
          break;
        }
        value += text[j];
      }
      // Anything after the closing brace and before the next ";" is ignored.
      const size_t next = text.find(u';', j);
      i = next == UnicodeString::npos ? text.size() : next + 1;
    } else {
      const size_t next = text.find(u';', j);
      const size_t end = next == UnicodeString::npos ? text.size() : next;
      value = Trim(text.substr(j, end - j));
      i = next == UnicodeString::npos ? text.size() : next + 1;
    }
    // A pair with an empty key, as in "=x", is dropped.
    if (!key.empty()) out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// Values are quoted as needed; keys are written as they stand.
UnicodeString JoinAttributes(const Attributes& attrs) {
  UnicodeString out;
  for (const auto& [key, value] : attrs) {
    if (!out.empty()) out += u';';
    out += key + u"=" + QuoteValue(value);
  }
  return out;
}

// Returns a connected connection Handle, or throws with the driver's diagnostics.
Handle Connect(const Handle& env, const UnicodeString& connectionString, int loginTimeout) {
  Handle dbc(SQL_HANDLE_DBC, env.get());
  // A negative timeout leaves the driver's own login timeout in place; 0 is passed on as it is.
  if (loginTimeout >= 0)
    Check(SQLSetConnectAttrW(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0),
          dbc);
  std::vector<SQLWCHAR> in = ToWide(connectionString);
  SQLSMALLINT outLen = 0;
  // NOPROMPT makes a missing or wrong attribute fail the call instead of opening a login dialog;
  // the completed connection string is not read back.
  const SQLRETURN rc =
      SQLDriverConnectW(dbc.get(), nullptr, in.data(), SQL_NTS, nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT);
  Check(rc, dbc);  // a failed handle is freed on the way out
  return dbc;
}

// ---- columns -----------------------------------------------------------------

TADDataType ColumnDataType(short sqlType, uint64_t columnSize) {
  // For example, an nvarchar(50) column, size 50, gives dtWideString, while nvarchar(max), size 0,
  // and a size of 9000 both give dtWideMemo.
  switch (sqlType) {
    case SQL_INTEGER: return dtInt32;
    case SQL_SMALLINT: return dtInt16;
    case SQL_TINYINT: return dtByte;  // SQL Server's tinyint is 0..255
    case SQL_BIGINT: return dtInt64;
    case SQL_REAL: return dtSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return dtDouble;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return dtFmtBCD;
    case SQL_BIT: return dtBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return dtDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlSsTime2: return dtTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case kSqlSsTimestampOffset: return dtDateTimeStamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return dtBlob;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return dtWideMemo;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      // varchar(max) and nvarchar(max) report no size.
      return columnSize == 0 || columnSize > 8000 ? dtWideMemo : dtWideString;
    default: return dtWideString;  // anything else reads as its text
  }
}

namespace {

// Reads a fixed-size value into `out` and returns false for NULL; any failure throws through
// RaiseError.
template <class T>
bool GetFixed(void* stmt, SQLUSMALLINT column, SQLSMALLINT cType, T& out) {
  SQLLEN ind = 0;
  const SQLRETURN rc = SQLGetData(stmt, column, cType, &out, sizeof out, &ind);
  if (!SQL_SUCCEEDED(rc)) RaiseError(SQL_HANDLE_STMT, stmt, rc);
  return ind != SQL_NULL_DATA;
}

// A whole long value, read in pieces and appended to out (std::string for
// bytes, std::u16string for wide text). False for NULL.
template <class Out>
bool GetLong(void* stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::vector<char>& buffer, Out& out) {
  // Bytes the driver writes after each piece: a wide NUL for text, none for bytes.
  constexpr size_t unit = sizeof(typename Out::value_type);
  // A wide text piece is followed by a two-byte NUL, so only buffer.size() - 2 bytes of it are
  // data; binary pieces have no terminator.
  constexpr size_t terminator = unit == 1 ? 0 : unit;
  // Only whole units are copied, so a stray odd byte of wide text is dropped.
  const auto append = [&](size_t bytes) {
    const size_t old = out.size();
    out.resize(old + bytes / unit);
    std::memcpy(out.data() + old, buffer.data(), bytes - bytes % unit);
  };
  out.clear();
  // The shared buffer grows but never shrinks across cells, so one large value keeps its capacity
  // for later cells.
  if (buffer.size() < 4096) buffer.resize(4096);
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer.data(), static_cast<SQLLEN>(buffer.size()), &ind);
    // SQL_NO_DATA can only come after a piece that was cut; the text read so far is then complete.
    if (rc == SQL_NO_DATA) return true;  // everything read already
    if (!SQL_SUCCEEDED(rc)) RaiseError(SQL_HANDLE_STMT, stmt, rc);
    if (ind == SQL_NULL_DATA) return false;
    // For example, wide text with a 4096-byte buffer leaves a room of 4094 bytes, that is 2047
    // characters.
    const size_t room = buffer.size() - terminator;
    if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room)) {
      // Cut: the buffer holds as much as fits before the terminator. The
      // indicator, when known, is what was left before this call.
      const size_t got = room - room % unit;
      // A value of 10000 bytes of wide text first gives 4094 bytes, 2047 characters, and reports
      // 10000 as its indicator.
      append(got);
      if (ind != SQL_NO_TOTAL) {
        // Continuing the example: 10000 - 4094 + 2 = 5908, so the buffer grows to 5908 and the
        // next call returns the remaining 5906 bytes at once.
        const size_t rest = static_cast<size_t>(ind) - got + terminator;
        if (rest > buffer.size()) buffer.resize(rest);
      }
      continue;
    }
    // The last or only piece: the indicator is what remains, capped at the room the buffer gives.
    append(std::min(static_cast<size_t>(ind), room));
    return true;
  }
}

// Quotes the text received, so the exception shows what could not be parsed.
[[noreturn]] void Unreadable(const char* what, const UnicodeString& text) {
  throw EADException(u"Cannot read the " + Ascii(what) + u" value \"" + text + u"\" sent by the ODBC driver");
}

// SQL Server's datetimeoffset as text, "YYYY-MM-DD HH:MM:SS[.fffffff] +hh:mm":
// the offset is dropped, the value is the local time it was stored with.
bool ParseOffsetTimestamp(const UnicodeString& wide, TSQLTimeStamp& ts) {
  // For example, "…12:30:00.5 +02:00" loses its last seven characters, " +02:00". Text without
  // such a suffix is parsed as it came.
  std::string s = Utf16ToUtf8(wide);
  if (s.size() > 7 && (s[s.size() - 6] == '+' || s[s.size() - 6] == '-') && s[s.size() - 7] == ' ')
    s.resize(s.size() - 7);
  return ParseISODateTime(s, ts) == TADISOParts::DateTime;
}

}  // namespace

// Normalizes the decimal text that ReadColumn receives. For example, "-000.500" becomes "-0.5",
// "+12" becomes "12", and "-0.00" becomes "0".
std::string CanonicalDecimal(std::string s) {
  std::string sign;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    if (s[0] == '-') sign = "-";
    s.erase(0, 1);
  }
  const size_t dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  // An integer part made only of zeros is emptied here and then set to "0" below.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (whole == "0" && frac.empty()) sign.clear();  // no negative zero
  return sign + whole + (frac.empty() ? "" : "." + frac);
}

// Cells whose value is NULL are left unset, so they stay Null. Long text and bytes arrive through
// GetLong in the shared buffers, which are overwritten for every cell.
void ReadColumn(void* stmt, unsigned short column, short sqlType, TADDataType type, TADDatSTable& table,
                int tableColumn, ReadBuffers& buffers) {
  const int c = tableColumn;
  // Text of the column into buffers.Text; false for NULL.
  const auto text = [&] { return GetLong(stmt, column, SQL_C_WCHAR, buffers.Chunk, buffers.Text); };
  switch (type) {
    case dtInt16: {
      SQLSMALLINT v;
      if (GetFixed(stmt, column, SQL_C_SSHORT, v)) table.SetInteger(c, varSmallint, v);
      return;
    }
    case dtInt32: {
      SQLINTEGER v;
      if (GetFixed(stmt, column, SQL_C_SLONG, v)) table.SetInteger(c, varInteger, v);
      return;
    }
    case dtByte: {
      SQLCHAR v;
      if (GetFixed(stmt, column, SQL_C_UTINYINT, v)) table.SetInteger(c, varByte, v);
      return;
    }
    case dtInt64: {
      SQLBIGINT v;
      if (GetFixed(stmt, column, SQL_C_SBIGINT, v)) table.SetInteger(c, varInt64, v);
      return;
    }
    case dtSingle:
    case dtDouble: {
      SQLDOUBLE v;
      // A real column is read as a double too and stored as varDouble.
      if (GetFixed(stmt, column, SQL_C_DOUBLE, v)) table.SetFloat(c, varDouble, v);
      return;
    }
    case dtBoolean: {
      SQLCHAR v;
      if (GetFixed(stmt, column, SQL_C_BIT, v)) table.SetBoolean(c, v != 0);
      return;
    }
    case dtFmtBCD:
      // As text: a double would lose digits.
      if (text()) table.SetValue(c, Variant::FromBcd(TBcd{CanonicalDecimal(Utf16ToUtf8(buffers.Text))}));
      return;
    case dtTime: {
      // As text: ODBC's time struct has no fraction of a second, and SQL
      // Server's time(7) has no struct every driver knows.
      if (!text()) return;
      TSQLTimeStamp ts;
      if (ParseISODateTime(Utf16ToUtf8(buffers.Text), ts) != TADISOParts::Time) Unreadable("time", buffers.Text);
      table.SetValue(c, Variant::FromSQLTimeStamp(ts));
      return;
    }
    case dtDate: {
      SQL_DATE_STRUCT d;
      if (!GetFixed(stmt, column, SQL_C_TYPE_DATE, d)) return;
      TSQLTimeStamp ts;
      // A date-only value leaves the time fields of ts at whatever TSQLTimeStamp starts with.
      ts.Year = static_cast<int16_t>(d.year), ts.Month = d.month, ts.Day = d.day;
      table.SetValue(c, Variant::FromSQLTimeStamp(ts));
      return;
    }
    case dtDateTimeStamp: {
      TSQLTimeStamp ts;
      if (sqlType == kSqlSsTimestampOffset) {
        // datetimeoffset as text; not every driver has its struct.
        if (!text()) return;
        if (!ParseOffsetTimestamp(buffers.Text, ts)) Unreadable("datetimeoffset", buffers.Text);
      } else {
        SQL_TIMESTAMP_STRUCT t;
        if (!GetFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, t)) return;
        // For example, a fraction of 123456789 nanoseconds is stored as 123 milliseconds.
        ts.Year = static_cast<int16_t>(t.year), ts.Month = t.month, ts.Day = t.day;
        ts.Hour = t.hour, ts.Minute = t.minute, ts.Second = t.second;
        ts.Fractions = t.fraction / 1000000;  // nanoseconds, cut to milliseconds
      }
      table.SetValue(c, Variant::FromSQLTimeStamp(ts));
      return;
    }
    // The bytes are stored through SetAnsiString with their length, so zero bytes inside the value
    // are kept.
    case dtBlob:
      if (GetLong(stmt, column, SQL_C_BINARY, buffers.Chunk, buffers.Bytes))
        table.SetAnsiString(c, buffers.Bytes.data(), buffers.Bytes.size());
      return;
    default:
      if (text()) table.SetText(c, buffers.Text);
      return;
  }
}

// ---- parameters ----------------------------------------------------------------

struct BoundParams::Slot {
  // The storage that SQLBindParameter points at: the value bytes and the length or NULL indicator.
  std::vector<char> Data;
  SQLLEN Indicator = 0;
};

// Slots are held by unique_ptr, so the addresses given to ODBC stay fixed when fSlots grows.
BoundParams::BoundParams() = default;
BoundParams::~BoundParams() = default;
// Frees every bound value; it must wait until no execution still uses the bindings.
void BoundParams::Clear() { fSlots.clear(); }

namespace {

// What an SQL type takes, for matching it with the C type of a value.
enum class Family { Text, Number, Bit, Binary, Date, Time, Timestamp };

// An SQL type together with its family, which is used for the check in Converts.
struct SqlTypeOf {
  SQLSMALLINT Type;
  Family Fam;
};

// Field types not listed here, such as the string types, are sent as SQL_WVARCHAR.
SqlTypeOf SqlTypeFor(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftShortint:
    case ftByte: return {SQL_SMALLINT, Family::Number};
    case ftInteger:
    case ftWord:
    case ftAutoInc: return {SQL_INTEGER, Family::Number};
    case ftLargeint:
    case ftLongWord: return {SQL_BIGINT, Family::Number};
    case ftFloat:
    case ftExtended:
    case ftSingle: return {SQL_DOUBLE, Family::Number};
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return {SQL_DECIMAL, Family::Number};
    case ftBoolean: return {SQL_BIT, Family::Bit};
    case ftDate: return {SQL_TYPE_DATE, Family::Date};
    case ftTime: return {SQL_TYPE_TIME, Family::Time};
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset: return {SQL_TYPE_TIMESTAMP, Family::Timestamp};
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
    case ftParadoxOle: return {SQL_VARBINARY, Family::Binary};
    default: return {SQL_WVARCHAR, Family::Text};
  }
}

// The SQL type a value of this kind goes as when the parameter's own type
// cannot take it.
SqlTypeOf SqlTypeFor(TADBindKind kind) {
  // Used by Bind when the parameter's own SQL type cannot take the value. Null and Text go as
  // SQL_WVARCHAR.
  switch (kind) {
    case TADBindKind::Boolean: return {SQL_BIT, Family::Bit};
    case TADBindKind::Integer: return {SQL_BIGINT, Family::Number};
    case TADBindKind::Float: return {SQL_DOUBLE, Family::Number};
    case TADBindKind::Decimal: return {SQL_DECIMAL, Family::Number};
    case TADBindKind::Date: return {SQL_TYPE_DATE, Family::Date};
    case TADBindKind::Time: return {SQL_TYPE_TIME, Family::Time};
    case TADBindKind::DateTime: return {SQL_TYPE_TIMESTAMP, Family::Timestamp};
    case TADBindKind::Bytes: return {SQL_VARBINARY, Family::Binary};
    default: return {SQL_WVARCHAR, Family::Text};
  }
}

// Whether ODBC converts a value of this kind to an SQL type of the family.
bool Converts(TADBindKind kind, Family f) {
  // Null, Text, Decimal and Time are bound as wide text, which Bind treats as convertible to any
  // family.
  switch (kind) {
    case TADBindKind::Null:
    case TADBindKind::Text:
    case TADBindKind::Decimal:
    case TADBindKind::Time: return true;  // sent as text
    case TADBindKind::Boolean:
    case TADBindKind::Integer:
    case TADBindKind::Float: return f == Family::Text || f == Family::Number || f == Family::Bit;
    case TADBindKind::Date: return f == Family::Text || f == Family::Date || f == Family::Timestamp;
    case TADBindKind::DateTime:
      return f == Family::Text || f == Family::Date || f == Family::Time || f == Family::Timestamp;
    case TADBindKind::Bytes: return f == Family::Binary || f == Family::Text;
  }
  // Reached only for a kind that none of the cases lists.
  return false;
}

// Copies the raw bytes of a fixed-size value into the slot, replacing its contents.
template <class T>
void Put(std::vector<char>& data, const T& value) {
  data.resize(sizeof value);
  std::memcpy(data.data(), &value, sizeof value);
}

}  // namespace

// Each call makes a new slot and keeps it only when binding succeeds. Binding the same position
// again adds another slot, and the older ones stay alive until Clear.
void BoundParams::Bind(void* stmt, unsigned short position, TFieldType fieldType, const TADBindValue& v) {
  auto slot = std::make_unique<Slot>();
  SqlTypeOf target = SqlTypeFor(fieldType);
  // For example, an ftInteger parameter with a Text value keeps SQL_INTEGER and sends the text,
  // while an ftDate parameter with a Bytes value falls back to SQL_VARBINARY.
  if (!Converts(v.Kind, target.Fam)) target = SqlTypeFor(v.Kind);
  SQLSMALLINT sqlType = target.Type, cType = SQL_C_WCHAR, digits = 0;
  SQLULEN size = 0;
  // These are ODBC column sizes, the digits or characters of each type; text and binary start at 1
  // and are set from the value below.
  switch (sqlType) {
    case SQL_SMALLINT: size = 5; break;
    case SQL_INTEGER: size = 10; break;
    case SQL_BIGINT: size = 19; break;
    case SQL_DOUBLE: size = 15; break;
    case SQL_DECIMAL: size = 38; break;
    case SQL_BIT: size = 1; break;
    case SQL_TYPE_DATE: size = 10; break;
    case SQL_TYPE_TIME: size = 12, digits = 3; break;
    case SQL_TYPE_TIMESTAMP: size = 23, digits = 3; break;
    default: size = 1; break;
  }

  const auto putText = [&](const UnicodeString& text) {
    cType = SQL_C_WCHAR;
    // One extra character stays zero as the terminator, but the indicator counts only the text
    // bytes.
    slot->Data.resize((text.size() + 1) * sizeof(SQLWCHAR));
    std::memcpy(slot->Data.data(), text.data(), text.size() * sizeof(SQLWCHAR));
    slot->Indicator = static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
    // Text sent to a number or date type keeps that type's size; only a text target takes its size
    // from the value.
    if (target.Fam == Family::Text) {
      size = std::max<SQLULEN>(1, text.size());
      if (text.size() > 4000) sqlType = SQL_WLONGVARCHAR;
    }
  };
  const auto putFixed = [&](SQLSMALLINT c, const auto& value) {
    cType = c;
    Put(slot->Data, value);
    slot->Indicator = static_cast<SQLLEN>(slot->Data.size());
  };

  switch (v.Kind) {
    case TADBindKind::Null:
      // A NULL still binds a one-character buffer, with its C and SQL types as chosen above.
      slot->Data.resize(sizeof(SQLWCHAR));
      slot->Indicator = SQL_NULL_DATA;
      break;
    case TADBindKind::Boolean: putFixed(SQL_C_BIT, static_cast<SQLCHAR>(v.Int != 0)); break;
    case TADBindKind::Integer: putFixed(SQL_C_SBIGINT, static_cast<SQLBIGINT>(v.Int)); break;
    case TADBindKind::Float: putFixed(SQL_C_DOUBLE, static_cast<SQLDOUBLE>(v.Float)); break;
    case TADBindKind::Decimal: {
      putText(v.Text);
      // The SQL type is no longer SQL_DECIMAL when the parameter's own type belongs to the text
      // family; the decimal then goes as plain text.
      if (sqlType == SQL_DECIMAL) {
        // Precision and scale from the digits, so that nothing is rounded.
        const size_t dot = v.Text.find(u'.');
        const size_t scale = dot == UnicodeString::npos ? 0 : v.Text.size() - dot - 1;
        // For example, "-123.45" gives a scale of 2 and 5 digits, so precision 5; "0.001" gives a
        // scale of 3 and precision 4.
        const size_t all = v.Text.size() - (v.Text.starts_with(u'-') ? 1 : 0) - (dot == UnicodeString::npos ? 0 : 1);
        digits = static_cast<SQLSMALLINT>(scale);
        size = std::max<SQLULEN>(std::max(all, scale), 1);
      }
      break;
    }
    case TADBindKind::Date: {
      const TDateTimeParts p = DecodeDateTime(v.Float);
      putFixed(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(p.Year), static_cast<SQLUSMALLINT>(p.Month),
                                                static_cast<SQLUSMALLINT>(p.Day)});
      break;
    }
    case TADBindKind::Time:
      // As text: ODBC's time struct has no fraction of a second.
      putText(Utf8ToUtf16(TimeToISOText(v.Float)));
      break;
    case TADBindKind::DateTime: {
      const TDateTimeParts p = DecodeDateTime(v.Float);
      putFixed(SQL_C_TYPE_TIMESTAMP,
               SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(p.Year), static_cast<SQLUSMALLINT>(p.Month),
                                    static_cast<SQLUSMALLINT>(p.Day), static_cast<SQLUSMALLINT>(p.Hour),
                                    static_cast<SQLUSMALLINT>(p.Minute), static_cast<SQLUSMALLINT>(p.Second),
                                    static_cast<SQLUINTEGER>(p.MSec) * 1000000u});
      break;
    }
    case TADBindKind::Text: putText(v.Text); break;
    case TADBindKind::Bytes:
      // Bytes are sent as they are, and the indicator holds their exact count.
      cType = SQL_C_BINARY;
      slot->Data.assign(v.Bytes.begin(), v.Bytes.end());
      // An empty value still gets one byte so that the data pointer is never null; the indicator
      // stays 0.
      if (slot->Data.empty()) slot->Data.push_back('\0');
      slot->Indicator = static_cast<SQLLEN>(v.Bytes.size());
      size = std::max<SQLULEN>(1, v.Bytes.size());
      // More than 8000 bytes goes as SQL_LONGVARBINARY, like text beyond 4000 characters in
      // putText.
      if (sqlType == SQL_VARBINARY && v.Bytes.size() > 8000) sqlType = SQL_LONGVARBINARY;
      break;
  }
  // The buffer length matters only for output parameters; for input, ODBC reads Indicator bytes
  // from Data.
  const SQLRETURN rc = SQLBindParameter(stmt, position, SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                        slot->Data.data(), static_cast<SQLLEN>(slot->Data.size()), &slot->Indicator);
  if (!SQL_SUCCEEDED(rc)) RaiseError(SQL_HANDLE_STMT, stmt, rc);
  // Kept only after a successful bind, so a failed bind frees its slot as the exception leaves.
  fSlots.push_back(std::move(slot));
}

}  // namespace odbc
