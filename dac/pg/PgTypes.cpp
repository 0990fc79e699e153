/*
 * Converts between PostgreSQL's text forms and the platform's values. Result column types are
 * mapped from type OIDs, and cell text is parsed into table cells or Variants. Parameter field
 * types are mapped to OIDs, and their values are rendered as text, or as raw bytes for bytea.
 * StoreText handles the common types directly and sends the rest through TextToVariant; every text
 * that cannot be parsed ends in Unreadable, which raises EADException naming the type. BindParam's
 * output is what the command hands to libpq, with IsNull and Binary telling it how.
 */
#include "PgTypes.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "ADDateTimeText.h"
#include "ADDecimalText.h"
#include "ADError.h"

namespace pg {

TADDataType ColumnDataType(Oid type) {
  switch (type) {
    case kInt2Oid: return dtInt16;
    case kInt4Oid: return dtInt32;
    case kInt8Oid: return dtInt64;
    case kFloat4Oid: return dtSingle;
    case kFloat8Oid: return dtDouble;
    case kNumericOid: return dtFmtBCD;
    case kBoolOid: return dtBoolean;
    case kTextOid: return dtWideMemo;
    case kVarcharOid:
    case kBpcharOid: return dtWideString;
    case kTimestampOid:
    case kTimestampTzOid: return dtDateTimeStamp;
    case kDateOid: return dtDate;
    case kTimeOid: return dtTime;
    case kByteaOid: return dtBlob;
    default: return dtWideString;  // anything else reads as its text
  }
}

// ---- reading text output ------------------------------------------------

namespace {

[[noreturn]] void Unreadable(std::string_view what, std::string_view text) {
  throw EADException(Utf8ToUtf16("Cannot read the " + std::string(what) + " value \"" + std::string(text) +
                                 "\" sent by the server"));
}

template <class T>
T ParseInt(std::string_view s, std::string_view what) {
  T v{};
  // The whole text must parse: "12x" stops early and "40000" is out of range for int2, and both
  // raise.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) Unreadable(what, s);
  return v;
}

double ParseFloat(std::string_view s) {
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  double v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Values beyond the double range come back as out of range: the server's
  // float8 cannot hold them either, so only a denormal float4 gets here.
  if ((ec != std::errc() && ec != std::errc::result_out_of_range) || p != s.data() + s.size())
    Unreadable("floating-point", s);
  return v;
}

int Nibble(char c) {
  // -1 marks a character that is not a hexadecimal digit; Bytea rejects the value on it.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea in hex ("\\x00ff") or, when the server is set to it, in the older
// escape format: "\\\\" for a backslash, "\\ooo" for a byte in octal, every
// other character as itself (a backslash before anything else is dropped).
std::string Bytea(const char* text, int length) {
  std::string_view s(text, static_cast<size_t>(length));
  // Hex form is a backslash, x, then two digits per byte: \x00ff is 6 characters and yields 2
  // bytes, 0x00 and 0xff. An odd length cannot hold whole pairs and is rejected, with "..." shown
  // instead of the text.
  if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
    if (s.size() % 2 != 0) Unreadable("bytea", "...");
    std::string out((s.size() - 2) / 2, '\0');
    for (size_t i = 2, j = 0; i < s.size(); i += 2, ++j) {
      const int hi = Nibble(s[i]), lo = Nibble(s[i + 1]);
      if (hi < 0 || lo < 0) Unreadable("bytea", "...");
      out[j] = static_cast<char>(hi * 16 + lo);
    }
    return out;
  }
  const auto octal = [&](size_t i, char last) { return i < s.size() && s[i] >= '0' && s[i] <= last; };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out += s[i++];
    } else if (i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      i += 2;
    } else if (octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 4;
    } else {
      // A backslash followed by anything else, or standing last, is skipped, and the next
      // character is read as itself.
      ++i;
    }
  }
  return out;
}

// A date, time or time stamp in the server's output.
Variant DateTimeText(std::string_view s, TADISOParts wanted, const char* what) {
  TSQLTimeStamp ts;
  // The parts found must be exactly the ones wanted, so a date-only text for a timestamp column
  // raises.
  if (ParseISODateTime(s, ts, TADDateTimeTextForm::PostgreSQL) != wanted) Unreadable(what, s);
  return Variant::FromSQLTimeStamp(ts);
}

}  // namespace

Variant TextToVariant(TADDataType type, const char* text, int length) {
  const std::string_view s(text, static_cast<size_t>(length));
  switch (type) {
    case dtInt16: return Variant::FromSmallint(ParseInt<int16_t>(s, "int2"));
    case dtInt32: return Variant::FromInteger(ParseInt<int32_t>(s, "int4"));
    case dtInt64: return Variant::FromInt64(ParseInt<int64_t>(s, "int8"));
    case dtSingle:
    case dtDouble: return Variant::FromDouble(ParseFloat(s));
    case dtFmtBCD:
      // numeric's text is already plain decimal; NaN and the infinities
      // have no decimal form and read as a floating-point number.
      if (s == "NaN" || s == "Infinity" || s == "-Infinity") return Variant::FromDouble(ParseFloat(s));
      return Variant::FromBcd(TBcd{CanonicalDecimalText(std::string(s))});
    case dtBoolean:
      if (s == "t") return Variant::FromBoolean(true);
      if (s == "f") return Variant::FromBoolean(false);
      // Unreadable never returns, so this case does not fall into the next one.
      Unreadable("boolean", s);
    case dtDateTimeStamp: return DateTimeText(s, TADISOParts::DateTime, "timestamp");
    case dtDate: return DateTimeText(s, TADISOParts::Date, "date");
    case dtTime: return DateTimeText(s, TADISOParts::Time, "time");
    // The decoded bytes are held as a byte string, not as text.
    case dtBlob: return Variant::FromAnsiString(Bytea(text, length));
    // Every other type, including text of types ColumnDataType does not map, is read as UTF-8.
    default: return Variant::FromUString(Utf8ToUtf16(s));
  }
}

void StoreText(TADDatSTable& table, int column, TADDataType type, const char* text, int length) {
  const std::string_view s(text, static_cast<size_t>(length));
  // Integers, floats and text are written straight into the table without a Variant; the rest go
  // through TextToVariant. float4 is stored as a double too.
  switch (type) {
    case dtInt16: table.SetInteger(column, varSmallint, ParseInt<int16_t>(s, "int2")); break;
    case dtInt32: table.SetInteger(column, varInteger, ParseInt<int32_t>(s, "int4")); break;
    case dtInt64: table.SetInteger(column, varInt64, ParseInt<int64_t>(s, "int8")); break;
    case dtSingle:
    case dtDouble: table.SetFloat(column, varDouble, ParseFloat(s)); break;
    case dtWideString:
    case dtWideMemo: table.SetTextUtf8(column, text, static_cast<size_t>(length)); break;
    default: table.SetValue(column, TextToVariant(type, text, length)); break;
  }
}

// ---- parameters -----------------------------------------------------------

Oid ParamTypeOid(TFieldType type) {
  switch (FieldKindOf(type)) {
    case TADFieldKind::SmallInt: return kInt2Oid;
    case TADFieldKind::Integer: return kInt4Oid;
    case TADFieldKind::LargeInt: return kInt8Oid;
    case TADFieldKind::Single: return kFloat4Oid;
    case TADFieldKind::Float: return kFloat8Oid;
    case TADFieldKind::Decimal: return kNumericOid;
    case TADFieldKind::Boolean: return kBoolOid;
    case TADFieldKind::Date: return kDateOid;
    case TADFieldKind::Time: return kTimeOid;
    case TADFieldKind::DateTime: return kTimestampOid;
    case TADFieldKind::DateTimeOffset: return kTimestampTzOid;
    case TADFieldKind::Text: return kTextOid;
    case TADFieldKind::Bytes: return kByteaOid;
    case TADFieldKind::Unknown: break;
  }
  // 0 leaves the parameter's type to the server, and BindParam treats it like bool for Boolean
  // values.
  return 0;
}

namespace {

std::string DoubleText(double d) {
  if (std::isnan(d)) return "NaN";
  // NaN and the infinities are spelled as ParseFloat reads them back.
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // to_chars without a format gives the shortest text that reads back as the same double, so 0.1
  // becomes "0.1".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, p);
}

bool IsNumberOid(Oid t) {
  return t == kInt2Oid || t == kInt4Oid || t == kInt8Oid || t == kFloat4Oid || t == kFloat8Oid || t == kNumericOid;
}

}  // namespace

BoundParam BindParam(Oid type, const TADBindValue& v) {
  BoundParam b;
  b.Type = type;
  b.IsNull = v.Kind == TADBindKind::Null;
  switch (v.Kind) {
    case TADBindKind::Null: break;
    case TADBindKind::Boolean:
      // bool takes true/false; a number or text parameter the digit.
      b.Value = type == kBoolOid || type == 0 ? (v.Int ? "true" : "false") : (v.Int ? "1" : "0");
      break;
    case TADBindKind::Integer: b.Value = std::to_string(v.Int); break;
    case TADBindKind::Float: b.Value = DoubleText(v.Float); break;
    case TADBindKind::Decimal:
    // Decimal values already arrive as text in Text and go as they stand.
    case TADBindKind::Text: b.Value = Utf16ToUtf8(v.Text); break;
    // A date bound to a number parameter is sent as its Float value; otherwise it is sent as ISO
    // text.
    case TADBindKind::Date: b.Value = IsNumberOid(type) ? DoubleText(v.Float) : DateToISOText(v.Float); break;
    case TADBindKind::Time: b.Value = IsNumberOid(type) ? DoubleText(v.Float) : TimeToISOText(v.Float); break;
    case TADBindKind::DateTime:
      b.Value = IsNumberOid(type) ? DoubleText(v.Float) : DateTimeToISOText(v.Float);
      break;
    case TADBindKind::Bytes:
      // Bytes go in binary format, which for bytea is the bytes themselves.
      b.Binary = true;
      b.Value = v.Bytes;
      break;
  }
  return b;
}

}  // namespace pg
