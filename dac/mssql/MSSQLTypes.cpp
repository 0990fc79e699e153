/*
 * Maps the SQL types of result columns to dataset types, reads each fetched cell into the table,
 * and binds parameter values. ColumnDataType fixes a column's dataset type, and ReadColumn then
 * picks the read path from it: a fixed-size C struct or number, or text and bytes read whole by
 * GetLong into the shared ReadBuffers. For parameters, BoundParams::Bind takes the SQL type from
 * the parameter's field type, falls back to the value's kind when ODBC cannot convert between
 * them, and keeps each value buffer in a slot. The slots live until Clear, because ODBC reads the
 * bound buffers only when the statement executes.
 */
#include "MSSQLTypes.h"

#include <algorithm>
#include <cstring>

#include "ADDateTimeText.h"
#include "ADDecimalText.h"
#include "ADError.h"
#include "DateUtils.h"
#include "MSSQLClient.h"

namespace mssql {

// SQL Server's own types, as its drivers report them.
constexpr SQLSMALLINT kSqlSsTime2 = -154;
constexpr SQLSMALLINT kSqlSsTimestampOffset = -155;

// For example, nvarchar(50) reports SQL_WVARCHAR with size 50 and gives dtWideString. A size of
// 8000 still gives dtWideString, while 9000 or 0 gives dtWideMemo.
TADDataType ColumnDataType(short sqlType, uint64_t columnSize) {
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

// A whole long value, read in pieces and appended to out (std::string for
// bytes, std::u16string for wide text). False for NULL.
template <class Out>
bool GetLong(const TApi& api, SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::vector<char>& buffer,
             Out& out) {
  // Bytes the driver writes after each piece: a wide NUL for text, none for bytes.
  constexpr size_t unit = sizeof(typename Out::value_type);
  // Text is read as UTF-16, so the driver ends every piece with a 2-byte zero. Bytes have no
  // terminator.
  constexpr size_t terminator = unit == 1 ? 0 : unit;
  const auto append = [&](size_t bytes) {
    const size_t old = out.size();
    // Only whole units are copied. With 4095 bytes of text, 2047 characters are appended and the
    // odd byte is dropped.
    out.resize(old + bytes / unit);
    std::memcpy(out.data() + old, buffer.data(), bytes - bytes % unit);
  };
  out.clear();
  // The shared buffer is at least 4096 bytes and keeps any larger size across cells.
  if (buffer.size() < 4096) buffer.resize(4096);
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = api.SQLGetData(stmt, column, cType, buffer.data(), static_cast<SQLLEN>(buffer.size()), &ind);
    // SQL_NO_DATA on a later call means the last piece has already been appended.
    if (rc == SQL_NO_DATA) return true;  // everything read already
    if (!SQL_SUCCEEDED(rc)) RaiseError(api, SQL_HANDLE_STMT, stmt, rc);
    if (ind == SQL_NULL_DATA) return false;
    const size_t room = buffer.size() - terminator;
    // Here the piece was cut. For text with 4096 bytes of buffer and 10000 bytes left, 4094 bytes
    // are taken, and the buffer grows to 10000 - 4094 + 2 = 5908. The remaining 5906 bytes then
    // come in one more call.
    if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room)) {
      // Cut: the buffer holds as much as fits before the terminator. The
      // indicator, when known, is what was left before this call.
      const size_t got = room - room % unit;
      append(got);
      if (ind != SQL_NO_TOTAL) {
        const size_t rest = static_cast<size_t>(ind) - got + terminator;
        if (rest > buffer.size()) buffer.resize(rest);
      }
      continue;
    }
    // The last piece: ind is the number of bytes left, capped at what the buffer holds.
    append(std::min(static_cast<size_t>(ind), room));
    return true;
  }
}

// The message names the kind of value and the text the driver sent.
[[noreturn]] void Unreadable(const char* what, const UnicodeString& text) {
  throw EADException(u"Cannot read the " + Utf8ToUtf16(what) + u" value \"" + text + u"\" sent by the ODBC driver");
}

// SQL Server's datetimeoffset as text, "YYYY-MM-DD HH:MM:SS[.fffffff] +hh:mm":
// the offset is dropped, the value is the local time it was stored with.
bool ParseOffsetTimestamp(const UnicodeString& wide, TSQLTimeStamp& ts) {
  std::string s = Utf16ToUtf8(wide);
  // Strips a trailing " +hh:mm" or " -hh:mm", exactly 7 characters, and only when a space comes
  // before the sign.
  if (s.size() > 7 && (s[s.size() - 6] == '+' || s[s.size() - 6] == '-') && s[s.size() - 7] == ' ')
    s.resize(s.size() - 7);
  // A date without a time part does not count as a parse.
  return ParseISODateTime(s, ts) == TADISOParts::DateTime;
}

// One cell of the current row on its way into the table.
class TCellReader {
 public:
  TCellReader(const TApi& api, SQLHSTMT stmt, SQLUSMALLINT column, TADDatSTable& table, int tableColumn,
              ReadBuffers& buffers)
      : fApi(api), fStmt(stmt), fColumn(column), fTable(table), fTableColumn(tableColumn), fBuffers(buffers) {}

  // A value of fixed size as the C type cType, handed to store unless NULL.
  template <class T, class Store>
  void Fixed(SQLSMALLINT cType, Store store) {
    T value{};
    SQLLEN ind = 0;
    const SQLRETURN rc = fApi.SQLGetData(fStmt, fColumn, cType, &value, sizeof value, &ind);
    if (!SQL_SUCCEEDED(rc)) RaiseError(fApi, SQL_HANDLE_STMT, fStmt, rc);
    // For NULL, store is not called and the cell is left as the row has it.
    if (ind != SQL_NULL_DATA) store(fTable, fTableColumn, value);
  }
  // The text of the column in Text(); false for NULL.
  bool Text() { return GetLong(fApi, fStmt, fColumn, SQL_C_WCHAR, fBuffers.Chunk, fBuffers.Text); }
  const UnicodeString& TextRead() const { return fBuffers.Text; }
  // NULL leaves the cell alone. Otherwise the raw bytes go into the table as an ANSI string.
  void Bytes() {
    if (GetLong(fApi, fStmt, fColumn, SQL_C_BINARY, fBuffers.Chunk, fBuffers.Bytes))
      fTable.SetAnsiString(fTableColumn, fBuffers.Bytes.data(), fBuffers.Bytes.size());
  }
  void Store(const Variant& value) { fTable.SetValue(fTableColumn, value); }

 private:
  const TApi& fApi;
  SQLHSTMT fStmt;
  SQLUSMALLINT fColumn;
  TADDatSTable& fTable;
  int fTableColumn;
  ReadBuffers& fBuffers;
};

// Integers of each size, as their kinds.
template <TVarType Kind>
constexpr auto StoreInteger = [](TADDatSTable& t, int c, auto v) { t.SetInteger(c, Kind, v); };

}  // namespace

// Dispatches on the dataset type chosen by ColumnDataType. sqlType matters only for telling
// datetimeoffset apart from other timestamps. dtWideMemo and any other type not listed go through
// the default text path.
void ReadColumn(const TApi& api, void* stmt, unsigned short column, short sqlType, TADDataType type,
                TADDatSTable& table, int tableColumn, ReadBuffers& buffers) {
  TCellReader cell(api, stmt, column, table, tableColumn, buffers);
  switch (type) {
    case dtInt16: cell.Fixed<SQLSMALLINT>(SQL_C_SSHORT, StoreInteger<varSmallint>); return;
    case dtInt32: cell.Fixed<SQLINTEGER>(SQL_C_SLONG, StoreInteger<varInteger>); return;
    // Read unsigned, so tinyint's 0..255 fit.
    case dtByte: cell.Fixed<SQLCHAR>(SQL_C_UTINYINT, StoreInteger<varByte>); return;
    case dtInt64: cell.Fixed<SQLBIGINT>(SQL_C_SBIGINT, StoreInteger<varInt64>); return;
    case dtSingle:
    case dtDouble:
      // real is read as a double too, and both are stored as varDouble.
      cell.Fixed<SQLDOUBLE>(SQL_C_DOUBLE, [](TADDatSTable& t, int c, SQLDOUBLE v) { t.SetFloat(c, varDouble, v); });
      return;
    case dtBoolean:
      // Any nonzero byte from the driver is true.
      cell.Fixed<SQLCHAR>(SQL_C_BIT, [](TADDatSTable& t, int c, SQLCHAR v) { t.SetBoolean(c, v != 0); });
      return;
    // The decimal text is put into canonical form first and then stored as a BCD value.
    case dtFmtBCD:
      // As text: a double would lose digits.
      if (cell.Text()) cell.Store(Variant::FromBcd(TBcd{CanonicalDecimalText(Utf16ToUtf8(cell.TextRead()))}));
      return;
    case dtTime: {
      // As text: ODBC's time struct has no fraction of a second, and SQL
      // Server's time(7) has no struct every driver knows.
      if (!cell.Text()) return;
      TSQLTimeStamp ts;
      // The text must parse as a time alone. Anything else raises Unreadable with the text.
      if (ParseISODateTime(Utf16ToUtf8(cell.TextRead()), ts) != TADISOParts::Time) Unreadable("time", cell.TextRead());
      cell.Store(Variant::FromSQLTimeStamp(ts));
      return;
    }
    case dtDate:
      cell.Fixed<SQL_DATE_STRUCT>(SQL_C_TYPE_DATE, [](TADDatSTable& t, int c, const SQL_DATE_STRUCT& d) {
        TSQLTimeStamp ts;
        ts.Year = static_cast<int16_t>(d.year), ts.Month = d.month, ts.Day = d.day;
        t.SetValue(c, Variant::FromSQLTimeStamp(ts));
      });
      return;
    case dtDateTimeStamp:
      if (sqlType == kSqlSsTimestampOffset) {
        // datetimeoffset as text; not every driver has its struct.
        if (!cell.Text()) return;
        TSQLTimeStamp ts;
        if (!ParseOffsetTimestamp(cell.TextRead(), ts)) Unreadable("datetimeoffset", cell.TextRead());
        cell.Store(Variant::FromSQLTimeStamp(ts));
        return;
      }
      cell.Fixed<SQL_TIMESTAMP_STRUCT>(SQL_C_TYPE_TIMESTAMP, [](TADDatSTable& t, int c, const SQL_TIMESTAMP_STRUCT& v) {
        TSQLTimeStamp ts;
        ts.Year = static_cast<int16_t>(v.year), ts.Month = v.month, ts.Day = v.day;
        ts.Hour = v.hour, ts.Minute = v.minute, ts.Second = v.second;
        // 123456789 nanoseconds become 123 milliseconds, and the remainder is dropped.
        ts.Fractions = v.fraction / 1000000;  // nanoseconds, cut to milliseconds
        t.SetValue(c, Variant::FromSQLTimeStamp(ts));
      });
      return;
    case dtBlob: cell.Bytes(); return;
    default:
      // Any type not listed, such as dtWideMemo, is stored as text.
      if (cell.Text()) table.SetText(tableColumn, cell.TextRead());
      return;
  }
}

// ---- parameters ----------------------------------------------------------------

struct BoundParams::Slot {
  // ODBC keeps the addresses of Data and Indicator. Each Slot sits behind its own pointer, so
  // those addresses stay put when fSlots grows.
  std::vector<char> Data;
  SQLLEN Indicator = 0;
};

BoundParams::BoundParams() = default;
BoundParams::~BoundParams() = default;
// Frees every value buffer, and BindValues then resets the statement's parameters before binding
// again.
void BoundParams::Clear() { fSlots.clear(); }

namespace {

// What an SQL type takes, for matching it with the C type of a value.
enum class Family { Text, Number, Bit, Binary, Date, Time, Timestamp };

struct SqlTypeOf {
  SQLSMALLINT Type;
  Family Fam;
};

// Single goes as SQL_DOUBLE, and DateTimeOffset as a plain timestamp. Unlisted kinds go as wide
// text.
SqlTypeOf SqlTypeFor(TFieldType type) {
  switch (FieldKindOf(type)) {
    case TADFieldKind::SmallInt: return {SQL_SMALLINT, Family::Number};
    case TADFieldKind::Integer: return {SQL_INTEGER, Family::Number};
    case TADFieldKind::LargeInt: return {SQL_BIGINT, Family::Number};
    case TADFieldKind::Single:
    case TADFieldKind::Float: return {SQL_DOUBLE, Family::Number};
    case TADFieldKind::Decimal: return {SQL_DECIMAL, Family::Number};
    case TADFieldKind::Boolean: return {SQL_BIT, Family::Bit};
    case TADFieldKind::Date: return {SQL_TYPE_DATE, Family::Date};
    case TADFieldKind::Time: return {SQL_TYPE_TIME, Family::Time};
    case TADFieldKind::DateTime:
    case TADFieldKind::DateTimeOffset: return {SQL_TYPE_TIMESTAMP, Family::Timestamp};
    case TADFieldKind::Bytes: return {SQL_VARBINARY, Family::Binary};
    default: return {SQL_WVARCHAR, Family::Text};
  }
}

// The SQL type a value of this kind goes as when the parameter's own type
// cannot take it.
SqlTypeOf SqlTypeFor(TADBindKind kind) {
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
  // Null, Text, Decimal and Time are bound as wide text or NULL, which every family accepts.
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
  // Reached only for a kind not listed above, which counts as not convertible.
  return false;
}

template <class T>
void Put(std::vector<char>& data, const T& value) {
  // The raw bytes of value, as a buffer exactly its size.
  data.resize(sizeof value);
  std::memcpy(data.data(), &value, sizeof value);
}

}  // namespace

// Binds a value as an input parameter. For example, an Integer value for a Date field cannot
// convert, so it goes as SQL_BIGINT.
void BoundParams::Bind(const TApi& api, void* stmt, unsigned short position, TFieldType fieldType,
                       const TADBindValue& v) {
  auto slot = std::make_unique<Slot>();
  SqlTypeOf target = SqlTypeFor(fieldType);
  if (!Converts(v.Kind, target.Fam)) target = SqlTypeFor(v.Kind);
  SQLSMALLINT sqlType = target.Type, cType = SQL_C_WCHAR, digits = 0;
  SQLULEN size = 0;
  // These are the default column sizes and digits. Text, binary and decimal values replace them
  // with sizes taken from the value.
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
    // There is room for a zero terminator, but the indicator counts only the characters. "abc"
    // gives an 8-byte buffer with an indicator of 6.
    slot->Data.resize((text.size() + 1) * sizeof(SQLWCHAR));
    std::memcpy(slot->Data.data(), text.data(), text.size() * sizeof(SQLWCHAR));
    slot->Indicator = static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
    if (target.Fam == Family::Text) {
      // When the target is text, the size is the character count, at least 1. More than 4000
      // characters switches to the long type.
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
      // A one-unit buffer keeps the data pointer valid, and the indicator marks the value as NULL.
      slot->Data.resize(sizeof(SQLWCHAR));
      slot->Indicator = SQL_NULL_DATA;
      break;
    case TADBindKind::Boolean: putFixed(SQL_C_BIT, static_cast<SQLCHAR>(v.Int != 0)); break;
    case TADBindKind::Integer: putFixed(SQL_C_SBIGINT, static_cast<SQLBIGINT>(v.Int)); break;
    case TADBindKind::Float: putFixed(SQL_C_DOUBLE, static_cast<SQLDOUBLE>(v.Float)); break;
    case TADBindKind::Decimal: {
      putText(v.Text);
      // "-123.45" gives dot 4, scale 7 - 4 - 1 = 2 and digits 7 - 1 - 1 = 5, so the bind is size 5
      // with 2 decimals. For any other target type, the size from putText or the defaults stands.
      if (sqlType == SQL_DECIMAL) {
        // Precision and scale from the digits, so that nothing is rounded.
        const size_t dot = v.Text.find(u'.');
        const size_t scale = dot == UnicodeString::npos ? 0 : v.Text.size() - dot - 1;
        const size_t all = v.Text.size() - (v.Text.starts_with(u'-') ? 1 : 0) - (dot == UnicodeString::npos ? 0 : 1);
        digits = static_cast<SQLSMALLINT>(scale);
        size = std::max<SQLULEN>(std::max(all, scale), 1);
      }
      break;
    }
    case TADBindKind::Date: {
      // The value's date part is split into year, month and day.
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
      // Milliseconds become the struct's nanoseconds: 250 ms gives 250000000.
      putFixed(SQL_C_TYPE_TIMESTAMP,
               SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(p.Year), static_cast<SQLUSMALLINT>(p.Month),
                                    static_cast<SQLUSMALLINT>(p.Day), static_cast<SQLUSMALLINT>(p.Hour),
                                    static_cast<SQLUSMALLINT>(p.Minute), static_cast<SQLUSMALLINT>(p.Second),
                                    static_cast<SQLUINTEGER>(p.MSec) * 1000000u});
      break;
    }
    case TADBindKind::Text: putText(v.Text); break;
    case TADBindKind::Bytes:
      cType = SQL_C_BINARY;
      slot->Data.assign(v.Bytes.begin(), v.Bytes.end());
      // Empty bytes still get a one-byte buffer for a valid pointer, with an indicator of 0.
      if (slot->Data.empty()) slot->Data.push_back('\0');
      slot->Indicator = static_cast<SQLLEN>(v.Bytes.size());
      size = std::max<SQLULEN>(1, v.Bytes.size());
      // More than 8000 bytes goes as long binary. A text target keeps its type, with the byte
      // count as its size.
      if (sqlType == SQL_VARBINARY && v.Bytes.size() > 8000) sqlType = SQL_LONGVARBINARY;
      break;
  }
  const SQLRETURN rc = api.SQLBindParameter(stmt, position, SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                        slot->Data.data(), static_cast<SQLLEN>(slot->Data.size()), &slot->Indicator);
  if (!SQL_SUCCEEDED(rc)) RaiseError(api, SQL_HANDLE_STMT, stmt, rc);
  // The slot is kept only after a successful bind. On failure, RaiseError throws and the
  // unique_ptr frees it.
  fSlots.push_back(std::move(slot));
}

}  // namespace mssql
