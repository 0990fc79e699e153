/*
 * Maps SQLite column declarations and storage classes to the platform's data types, stores each
 * fetched cell into the table's last row, and binds parameters. DeclaredType uppercases a
 * declaration and takes its first word and sizes. It looks the word up in kTypes and otherwise
 * falls back to SQLite's substring affinity rules; StorageType covers columns without a
 * declaration. ReadCell dispatches on each cell's actual storage class. A value that does not fit
 * the column type is converted where possible and otherwise stored in a wider or raw form.
 * BindParams binds by position and sends dates and decimals as text.
 */
#include "SQLiteTypes.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "ADDateTimeText.h"
#include "SQLiteClient.h"
#include "VarConv.h"

namespace sqlite {

namespace {

struct Entry {
  const char* Name;
  TADDataType Type;
};

// Checked in order; names are whole first words.
constexpr Entry kTypes[] = {
    {"INTEGER", dtInt32},     {"INT", dtInt32},           {"MEDIUMINT", dtInt32},   {"SMALLINT", dtInt16},
    {"TINYINT", dtInt16},     {"INT2", dtInt16},          {"BIGINT", dtInt64},      {"INT8", dtInt64},
    {"INT64", dtInt64},       {"LARGEINT", dtInt64},      {"COUNTER", dtInt32},     {"AUTOINCREMENT", dtInt32},
    {"REAL", dtDouble},       {"FLOAT", dtDouble},        {"DOUBLE", dtDouble},     {"SINGLE", dtDouble},
    {"DECIMAL", dtFmtBCD},    {"NUMERIC", dtFmtBCD},      {"MONEY", dtCurrency},    {"SMALLMONEY", dtCurrency},
    {"CURRENCY", dtCurrency}, {"DATE", dtDate},           {"DATETIME", dtDateTime},
    {"DATETIME2", dtDateTime}, {"SMALLDATETIME", dtDateTime}, {"TIMESTAMP", dtDateTimeStamp}, {"TIME", dtTime},
    {"BOOL", dtBoolean},      {"BOOLEAN", dtBoolean},     {"BIT", dtBoolean},       {"LOGICAL", dtBoolean},
    {"CHAR", dtWideString},   {"CHARACTER", dtWideString}, {"VARCHAR", dtWideString}, {"VARCHAR2", dtWideString},
    {"NCHAR", dtWideString},  {"NVARCHAR", dtWideString}, {"NVARCHAR2", dtWideString}, {"STRING", dtWideString},
    {"GUID", dtWideString},   {"UNIQUEIDENTIFIER", dtWideString},
    {"TEXT", dtWideMemo},     {"NTEXT", dtWideMemo},      {"CLOB", dtWideMemo},     {"NCLOB", dtWideMemo},
    {"MEMO", dtWideMemo},     {"LONGTEXT", dtWideMemo},   {"MEDIUMTEXT", dtWideMemo}, {"TINYTEXT", dtWideMemo},
    {"JSON", dtWideMemo},     {"XML", dtWideMemo},
    {"BLOB", dtBlob},         {"BINARY", dtBlob},         {"VARBINARY", dtBlob},    {"BYTEA", dtBlob},
    {"IMAGE", dtBlob},        {"GRAPHIC", dtBlob},        {"LONGBLOB", dtBlob},     {"MEDIUMBLOB", dtBlob},
};

// ASCII only: other bytes of a UTF-8 declaration pass through unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Applied to uppercased text; a word ends at the first blank, parenthesis or other sign, e.g.
// "VARCHAR(20)" gives "VARCHAR".
bool IsWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Reads "(n" and an optional ",m" after the first word.
void ReadSizes(std::string_view rest, int& first, int& second, int& count) {
  // Examples: " (10, 2)" gives 10, 2 and count 2; "(10,x)" gives count 1; "(x)" or no parenthesis
  // gives count 0.
  count = 0;
  size_t i = rest.find('(');
  if (i == std::string_view::npos) return;
  ++i;
  auto number = [&](int& out) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    // from_chars accepts a leading minus, so a negative size is read as written.
    const auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), out);
    if (ec != std::errc()) return false;
    i = static_cast<size_t>(end - rest.data());
    while (i < rest.size() && rest[i] == ' ') ++i;
    return true;
  };
  if (!number(first)) return;
  count = 1;
  if (i < rest.size() && rest[i] == ',') {
    ++i;
    if (number(second)) count = 2;
  }
}

// The TDateTime range the platform's dates cover: from 1 January of the
// year 1 to the last millisecond of 31 December 9999.
constexpr int64_t kFirstMSec = -693593 * MSecsPerDay;
constexpr int64_t kEndMSec = 2958466 * MSecsPerDay;

bool InDateRange(double dt) {
  int64_t ms = 0;
  // A value TryDateTimeToMSecs cannot convert counts as out of range; the end bound is exclusive.
  return TryDateTimeToMSecs(dt, ms) && ms >= kFirstMSec && ms < kEndMSec;
}

bool IsDateTimeType(TADDataType t) { return t == dtDateTime || t == dtDate || t == dtTime || t == dtDateTimeStamp; }

// One cell of the row being read: the table's last row, column Column.
struct Target {
  TADDatSTable& Table;
  int Column;
};

void StoreDateTime(TADDataType t, TDateTime dt, Target to) {
  // Only dtDateTime is stored as a varDate float; date, time and timestamp columns take an SQL
  // timestamp.
  if (t == dtDateTime) to.Table.SetFloat(to.Column, varDate, dt);
  else to.Table.SetTimeStamp(to.Column, DateTimeToSQLTimeStamp(dt));
}

// Decimal text without exponent for a finite double, as short as round-trips.
std::string FixedText(double d) {
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  // to_chars fails only when the buffer is too small; the empty result sends the caller back to a
  // double.
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

void ReadInteger(int64_t v, TADDataType t, Target to) {
  TADDatSTable& table = to.Table;
  switch (t) {
    // Any non-zero integer reads as true.
    case dtBoolean: table.SetBoolean(to.Column, v != 0); return;
    case dtInt16:
      // A value beyond the declared width keeps its value as varInt64, e.g. 40000 in a SMALLINT
      // column.
      table.SetInteger(to.Column, v >= INT16_MIN && v <= INT16_MAX ? varSmallint : varInt64, v);
      return;
    case dtInt32:
      table.SetInteger(to.Column, v >= INT32_MIN && v <= INT32_MAX ? varInteger : varInt64, v);
      return;
    case dtDouble: table.SetFloat(to.Column, varDouble, static_cast<double>(v)); return;
    case dtCurrency:
      // Currency is held scaled by 10000, e.g. 5 becomes 50000; the bounds keep the product from
      // overflowing, and a larger value stays unscaled as varInt64.
      if (v >= INT64_MIN / 10000 && v <= INT64_MAX / 10000) table.SetInteger(to.Column, varCurrency, v * 10000);
      else table.SetInteger(to.Column, varInt64, v);
      return;
    case dtFmtBCD: table.SetValue(to.Column, Variant::FromBcd(TBcd{std::to_string(v)})); return;
    default:
      if (IsDateTimeType(t)) {  // Unix seconds
        // Unix seconds are divided into days after the TDateTime base, e.g. 86400 gives 25570.0,
        // one day later; an out-of-range result falls through to varInt64.
        const double dt = 25569.0 + static_cast<double>(v) / SecsPerDay;
        if (InDateRange(dt)) {
          StoreDateTime(t, dt, to);
          return;
        }
      }
      table.SetInteger(to.Column, varInt64, v);
  }
}

void ReadFloat(double d, TADDataType t, Target to) {
  // NaN and infinities skip every conversion and are stored as doubles.
  if (std::isfinite(d)) {
    // 9.2e14 times 10000 is 9.2e18, still below INT64_MAX (about 9.22e18), so llround cannot
    // overflow; e.g. 1.5 becomes 15000.
    if (t == dtCurrency && std::fabs(d) < 9.2e14) {
      to.Table.SetInteger(to.Column, varCurrency, std::llround(d * 10000.0));
      return;
    }
    if (t == dtFmtBCD) {
      // Fixed notation avoids an exponent the BCD text cannot carry, e.g. 1e20 gives
      // "100000000000000000000".
      if (std::string text = FixedText(d); !text.empty()) {
        to.Table.SetValue(to.Column, Variant::FromBcd(TBcd{std::move(text)}));
        return;
      }
    }
    if (IsDateTimeType(t)) {  // Julian day number
      // The offset moves a Julian day onto the TDateTime day count; the fraction stays the time of
      // day.
      const double dt = d - 2415018.5;
      if (InDateRange(dt)) {
        StoreDateTime(t, dt, to);
        return;
      }
    }
  }
  to.Table.SetFloat(to.Column, varDouble, d);
}

void ReadText(const char* p, int n, TADDataType t, Target to) {
  // A null pointer reads as empty text.
  const std::string_view text(p ? p : "", p ? static_cast<size_t>(n) : 0);
  if (IsDateTimeType(t)) {
    TSQLTimeStamp ts;
    // Text that does not parse as ISO date-time is kept as text instead of failing the fetch.
    if (ParseISODateTime(text, ts) != TADISOParts::None) {
      if (t == dtDateTime) to.Table.SetFloat(to.Column, varDate, SQLTimeStampToDateTime(ts));
      else to.Table.SetTimeStamp(to.Column, ts);
      return;
    }
  }
  to.Table.SetTextUtf8(to.Column, text.data(), text.size());
}

}  // namespace

TTypeInfo DeclaredType(const char* aDeclared) {
  std::string decl;
  // The whole declaration is uppercased, so both the table lookup and the affinity searches ignore
  // case.
  for (const char* p = aDeclared; *p; ++p) decl.push_back(Upper(*p));
  size_t b = decl.find_first_not_of(" \t\r\n");
  // A blank declaration gives the default info, whose dtUnknown makes the caller use the storage
  // class.
  if (b == std::string::npos) return {};
  size_t e = b;
  while (e < decl.size() && IsWordChar(decl[e])) ++e;
  const std::string word = decl.substr(b, e - b);
  int first = 0, second = 0, count = 0;
  // Sizes come from the text after the first word, e.g. "DECIMAL(10,2)" gives 10 and 2.
  ReadSizes(std::string_view(decl).substr(e), first, second, count);

  TTypeInfo info;
  for (const auto& entry : kTypes) {
    if (word == entry.Name) {
      info.DataType = entry.Type;
      break;
    }
  }
  // E.g. "UNSIGNED BIG INT" is not in kTypes but contains INT, so it becomes dtInt64; INT is
  // tested first, so "FLOATING POINT" also becomes dtInt64.
  if (info.DataType == dtUnknown) {
    // SQLite's own affinity rules on the whole declaration.
    if (decl.find("INT") != std::string::npos) info.DataType = dtInt64;
    else if (decl.find("CHAR") != std::string::npos || decl.find("CLOB") != std::string::npos ||
             decl.find("TEXT") != std::string::npos)
      info.DataType = dtWideString;
    else if (decl.find("BLOB") != std::string::npos)
      info.DataType = dtBlob;
    else if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
             decl.find("DOUB") != std::string::npos)
      info.DataType = dtDouble;
    else
      return {};
  }
  // E.g. DECIMAL(10,2) stays dtFmtBCD with precision 10 and scale 2, NUMERIC(9) becomes dtInt32,
  // NUMERIC(12,0) becomes dtInt64, and plain DECIMAL keeps dtFmtBCD with 0 and 0.
  if (info.DataType == dtFmtBCD) {
    info.Precision = static_cast<int16_t>(count >= 1 ? first : 0);
    info.Scale = static_cast<int16_t>(count >= 2 ? second : 0);
    // A decimal declared without fraction digits holds whole numbers.
    if (count >= 1 && info.Scale == 0) info.DataType = info.Precision <= 9 ? dtInt32 : dtInt64;
  } else if (info.DataType == dtWideString && count >= 1 && first > 0) {
    // Only a positive length sets Size, whether the string type came from kTypes or from the
    // affinity rules.
    info.Size = static_cast<uint32_t>(first);
  }
  return info;
}

TTypeInfo StorageType(int aStorageClass) {
  TTypeInfo info;
  switch (aStorageClass) {
    case SQLITE_INTEGER: info.DataType = dtInt64; break;
    case SQLITE_FLOAT: info.DataType = dtDouble; break;
    case SQLITE_BLOB: info.DataType = dtBlob; break;
    default: info.DataType = dtWideString; break;  // text, or NULL in the first row
  }
  return info;
}

void ReadCell(sqlite3_stmt* aStmt, int aColumn, TADDataType aType, TADDatSTable& aTable) {
  const Target to{aTable, aColumn};
  // Dispatch follows the cell's own storage class, so rows of one column may differ; aType only
  // chooses the conversion.
  switch (sqlite3_column_type(aStmt, aColumn)) {
    case SQLITE_NULL:
      // A NULL cell stores nothing and stays as the appended row left it.
      return;
    case SQLITE_INTEGER:
      ReadInteger(sqlite3_column_int64(aStmt, aColumn), aType, to);
      return;
    case SQLITE_FLOAT:
      ReadFloat(sqlite3_column_double(aStmt, aColumn), aType, to);
      return;
    case SQLITE_TEXT: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(aStmt, aColumn));
      // The byte count is read after sqlite3_column_text, so it measures the UTF-8 text just
      // fetched.
      ReadText(p, sqlite3_column_bytes(aStmt, aColumn), aType, to);
      return;
    }
    default: {  // SQLITE_BLOB
      const char* p = static_cast<const char*>(sqlite3_column_blob(aStmt, aColumn));
      // An empty blob may come back as a null pointer, which gives length 0.
      const size_t n = p ? static_cast<size_t>(sqlite3_column_bytes(aStmt, aColumn)) : 0;
      // Only dtByteString gets a bytes Variant; every other type, dtBlob included, goes through
      // SetAnsiString with the raw bytes.
      if (aType == dtByteString)
        aTable.SetValue(aColumn, Variant::FromBytes(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(p),
                                                                         reinterpret_cast<const uint8_t*>(p) + n)));
      else
        aTable.SetAnsiString(aColumn, p, n);
      return;
    }
  }
}

namespace {

int BindText(sqlite3_stmt* stmt, int at, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, because the temporary string dies when the call
  // returns.
  return sqlite3_bind_text64(stmt, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

void BindParams(sqlite3* aDb, sqlite3_stmt* aStmt, const TADParams& aParams) {
  // Parameters beyond the statement's placeholders are skipped; placeholders beyond the parameters
  // keep the NULL that cleared bindings leave.
  const int count = std::min(aParams.Count(), sqlite3_bind_parameter_count(aStmt));
  for (int i = 0; i < count; ++i) {
    const TADBindValue v = ResolveBindValue(aParams[i]);
    const int at = i + 1;  // "?N" carries the parameter's position
    int rc = SQLITE_OK;
    switch (v.Kind) {
      case TADBindKind::Null: rc = sqlite3_bind_null(aStmt, at); break;
      case TADBindKind::Boolean:
      // A boolean goes in as its integer value from v.Int.
      case TADBindKind::Integer: rc = sqlite3_bind_int64(aStmt, at, v.Int); break;
      case TADBindKind::Float: rc = sqlite3_bind_double(aStmt, at, v.Float); break;
      case TADBindKind::Date: rc = BindText(aStmt, at, DateToISOText(v.Float)); break;
      case TADBindKind::Time: rc = BindText(aStmt, at, TimeToISOText(v.Float)); break;
      case TADBindKind::DateTime: rc = BindText(aStmt, at, DateTimeToISOText(v.Float)); break;
      case TADBindKind::Decimal:
      // Decimals go as text, so their digits reach the engine unrounded.
      case TADBindKind::Text: rc = BindText(aStmt, at, Utf16ToUtf8(v.Text)); break;
      case TADBindKind::Bytes:
        rc = sqlite3_bind_blob64(aStmt, at, v.Bytes.data(), v.Bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    // The first failing bind raises, and the parameters after it stay unbound.
    Check(aDb, rc);
  }
}

}  // namespace sqlite
