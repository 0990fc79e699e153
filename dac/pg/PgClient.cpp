#include "PgClient.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "ADDateTimeText.h"
#include "ADError.h"

namespace pg {

void ConnDeleter::operator()(pg_conn* c) const noexcept { PQfinish(c); }
void ResultDeleter::operator()(pg_result* r) const noexcept { PQclear(r); }

static std::string Trimmed(const char* s) {
  std::string t = s ? s : "";
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

void RaiseError(pg_conn* conn, pg_result* res) {
  std::string message, state;
  if (res) {
    message = Trimmed(PQresultErrorMessage(res));
    if (const char* s = PQresultErrorField(res, PG_DIAG_SQLSTATE)) state = s;
  }
  if (message.empty() && conn) message = Trimmed(PQerrorMessage(conn));
  if (message.empty()) message = "the PostgreSQL client library reported a failure without a message";
  throw EADDBEngineException(Utf8ToUtf16(message), 0, Utf8ToUtf16(state));
}

Options ParseAdvancedOptions(const std::string& conninfo) {
  Options out;
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) {
    const std::string why = Trimmed(err);
    PQfreemem(err);
    throw EADException(u"Invalid PGAdvanced options: " + Utf8ToUtf16(why));
  }
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val) out.emplace_back(o->keyword, o->val);
  PQconninfoFree(opts);
  return out;
}

ConnPtr Connect(const Options& options) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : options) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);

  ConnPtr conn(PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/0));
  if (!conn) throw EADException(u"Out of memory while connecting to the PostgreSQL server");
  if (PQstatus(conn.get()) != CONNECTION_OK) RaiseError(conn.get(), nullptr);
  // The server's notices (a DROP ... IF EXISTS that found nothing) are no
  // failures; libpq would print them on standard error.
  PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);

  // Every text exchanged with the server is UTF-8, and the readers below
  // expect ISO dates and floats written with all their digits.
  if (PQsetClientEncoding(conn.get(), "UTF8") != 0) RaiseError(conn.get(), nullptr);
  ResultPtr res(PQexec(conn.get(), "SET DateStyle TO ISO; SET extra_float_digits TO 3"));
  if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK) RaiseError(conn.get(), res.get());
  return conn;
}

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

// Reads exactly n digits at pos.
bool Digits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

// Reads one or more digits (the year may have more than four).
bool Number(std::string_view s, size_t& pos, int& out) {
  size_t start = pos;
  long v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9) v = v * 10 + (s[pos++] - '0');
  out = static_cast<int>(v);
  return pos > start;
}

bool DatePart(std::string_view s, size_t& pos, TSQLTimeStamp& ts) {
  int y, m, d;
  if (!Number(s, pos, y) || pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, m) || pos >= s.size() ||
      s[pos++] != '-' || !Digits(s, pos, 2, d))
    return false;
  if (y > std::numeric_limits<int16_t>::max()) return false;
  ts.Year = static_cast<int16_t>(y);
  ts.Month = static_cast<uint16_t>(m);
  ts.Day = static_cast<uint16_t>(d);
  return true;
}

// HH:MM:SS[.ffffff]; the fraction is cut to milliseconds.
bool TimePart(std::string_view s, size_t& pos, TSQLTimeStamp& ts) {
  int h, mi, se;
  if (!Digits(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':' || !Digits(s, pos, 2, mi) || pos >= s.size() ||
      s[pos++] != ':' || !Digits(s, pos, 2, se))
    return false;
  uint32_t ms = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (n < 3) ms = ms * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return false;
    for (; n < 3; ++n) ms *= 10;
  }
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(mi);
  ts.Second = static_cast<uint16_t>(se);
  ts.Fractions = ms;
  return true;
}

// A UTC offset "+02", "-05:30", "+05:30:15" after a time of day.
bool SkipOffset(std::string_view s, size_t& pos) {
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return true;
  ++pos;
  int v;
  if (!Digits(s, pos, 2, v)) return false;
  while (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!Digits(s, pos, 2, v)) return false;
  }
  return true;
}

// " BC" ends the dates before year 1; year 1 BC is year 0.
bool Era(std::string_view s, size_t& pos, TSQLTimeStamp& ts) {
  if (s.substr(pos) == " BC") {
    ts.Year = static_cast<int16_t>(1 - ts.Year);
    pos = s.size();
  }
  return pos == s.size();
}

[[noreturn]] void Unreadable(std::string_view what, std::string_view text) {
  throw EADException(Utf8ToUtf16("Cannot read the " + std::string(what) + " value \"" + std::string(text) +
                                 "\" sent by the server"));
}

template <class T>
T ParseInt(std::string_view s, std::string_view what) {
  T v{};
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
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Bytea(const char* text, int length) {
  std::string_view s(text, static_cast<size_t>(length));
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
  // The older escape format (bytea_output = escape).
  size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
  if (!raw) throw EADException(u"Out of memory while reading a bytea value");
  std::string out(reinterpret_cast<const char*>(raw), n);
  PQfreemem(raw);
  return out;
}

}  // namespace

std::string CanonicalNumeric(std::string_view s) {
  // The server writes "-12.50", "0.00", "7": only trailing zeros of the
  // fraction go, so that the same number reads the same on every database.
  std::string out(s);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

bool ParseTimestamp(std::string_view s, TSQLTimeStamp& out) {
  TSQLTimeStamp ts;
  size_t pos = 0;
  if (!DatePart(s, pos, ts) || pos >= s.size() || (s[pos] != ' ' && s[pos] != 'T')) return false;
  ++pos;
  if (!TimePart(s, pos, ts) || !SkipOffset(s, pos) || !Era(s, pos, ts)) return false;
  out = ts;
  return true;
}

bool ParseDate(std::string_view s, TSQLTimeStamp& out) {
  TSQLTimeStamp ts;
  size_t pos = 0;
  if (!DatePart(s, pos, ts) || !Era(s, pos, ts)) return false;
  out = ts;
  return true;
}

bool ParseTime(std::string_view s, TSQLTimeStamp& out) {
  TSQLTimeStamp ts;
  size_t pos = 0;
  if (!TimePart(s, pos, ts) || pos != s.size()) return false;
  // A time of day carries the platform's day zero.
  ts.Year = 1899;
  ts.Month = 12;
  ts.Day = 30;
  out = ts;
  return true;
}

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
      return Variant::FromBcd(TBcd{CanonicalNumeric(s)});
    case dtBoolean:
      if (s == "t") return Variant::FromBoolean(true);
      if (s == "f") return Variant::FromBoolean(false);
      Unreadable("boolean", s);
    case dtDateTimeStamp: {
      TSQLTimeStamp ts;
      if (!ParseTimestamp(s, ts)) Unreadable("timestamp", s);
      return Variant::FromSQLTimeStamp(ts);
    }
    case dtDate: {
      TSQLTimeStamp ts;
      if (!ParseDate(s, ts)) Unreadable("date", s);
      return Variant::FromSQLTimeStamp(ts);
    }
    case dtTime: {
      TSQLTimeStamp ts;
      if (!ParseTime(s, ts)) Unreadable("time", s);
      return Variant::FromSQLTimeStamp(ts);
    }
    case dtBlob: return Variant::FromAnsiString(Bytea(text, length));
    default: return Variant::FromUString(Utf8ToUtf16(s));
  }
}

void StoreText(TADDatSTable& table, int column, TADDataType type, const char* text, int length) {
  const std::string_view s(text, static_cast<size_t>(length));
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
  switch (type) {
    case ftSmallint:
    case ftShortint:
    case ftByte: return kInt2Oid;
    case ftInteger:
    case ftWord:
    case ftAutoInc: return kInt4Oid;
    case ftLargeint:
    case ftLongWord: return kInt8Oid;
    case ftSingle: return kFloat4Oid;
    case ftFloat:
    case ftExtended: return kFloat8Oid;
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return kNumericOid;
    case ftBoolean: return kBoolOid;
    case ftDate: return kDateOid;
    case ftTime: return kTimeOid;
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp: return kTimestampOid;
    case ftTimeStampOffset: return kTimestampTzOid;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftDBaseOle: return kTextOid;
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
    case ftParadoxOle: return kByteaOid;
    default: return 0;
  }
}

namespace {

std::string DoubleText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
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
    case TADBindKind::Text: b.Value = Utf16ToUtf8(v.Text); break;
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
