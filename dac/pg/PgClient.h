#pragma once
// The libpq side of the "PG" driver: owned handles, connecting from
// key/value pairs, errors, and the mapping between PostgreSQL's text
// representation and the platform's values. libpq-fe.h stays in the .cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ADDatS.h"
#include "ADParams.h"
#include "FieldTypes.h"
#include "Variant.h"

struct pg_conn;
struct pg_result;

namespace pg {

using Oid = unsigned int;

// Type OIDs of the built-in types the driver maps.
enum : Oid {
  kBoolOid = 16,
  kByteaOid = 17,
  kInt8Oid = 20,
  kInt2Oid = 21,
  kInt4Oid = 23,
  kTextOid = 25,
  kFloat4Oid = 700,
  kFloat8Oid = 701,
  kBpcharOid = 1042,
  kVarcharOid = 1043,
  kDateOid = 1082,
  kTimeOid = 1083,
  kTimestampOid = 1114,
  kTimestampTzOid = 1184,
  kNumericOid = 1700,
};

struct ConnDeleter {
  void operator()(pg_conn* c) const noexcept;
};
struct ResultDeleter {
  void operator()(pg_result* r) const noexcept;
};
using ConnPtr = std::unique_ptr<pg_conn, ConnDeleter>;
using ResultPtr = std::unique_ptr<pg_result, ResultDeleter>;

// Client-library options in the order they are handed over. Each value is
// passed to PQconnectdbParams as it stands: nothing is parsed out of it.
using Options = std::vector<std::pair<std::string, std::string>>;

// Parses further options written as a conninfo string ("sslmode=require
// options='-c x=y'"). Raises EADException when libpq cannot parse them.
Options ParseAdvancedOptions(const std::string& conninfo);

// Opens a connection with the options (dbname is never expanded as a
// conninfo string), switches the client encoding to UTF8 and the date style
// to ISO. Raises EADDBEngineException with libpq's text, leaving nothing
// open.
ConnPtr Connect(const Options& options);

// The one place a failure becomes an exception: the error of a result (or
// of the connection when the result is null) as EADDBEngineException, the
// text as libpq gives it (server's message unchanged, trailing line break
// dropped), the SQLSTATE when the server sent one.
[[noreturn]] void RaiseError(pg_conn* conn, pg_result* res);

// The column data type for a result column of the given type OID.
TADDataType ColumnDataType(Oid type);

// One value in PostgreSQL's text output format to the Variant that a column
// of the given data type holds. Raises EADException for text it cannot read.
Variant TextToVariant(TADDataType type, const char* text, int length);

// The same value stored straight into column `column` of the table's last
// row: numbers and text without passing through a Variant (text stays UTF-8
// until it is read).
void StoreText(TADDatSTable& table, int column, TADDataType type, const char* text, int length);

// One parameter as libpq takes it.
struct BoundParam {
  Oid Type = 0;           // 0: let the server infer it
  bool IsNull = true;
  bool Binary = false;    // bytea values go in binary format
  std::string Value;      // text (UTF-8) or raw bytes
};

// The type OID a parameter of this data type is prepared with (0 for
// ftUnknown: the server infers it).
Oid ParamTypeOid(TFieldType type);
// The value to send for a parameter prepared with the type OID.
BoundParam BindParam(Oid type, const TADBindValue& value);

// numeric's text without trailing zeros of the fraction ("12.50" -> "12.5").
std::string CanonicalNumeric(std::string_view text);

// The readers of date and time output (exposed for tests).
bool ParseTimestamp(std::string_view text, TSQLTimeStamp& out);
bool ParseDate(std::string_view text, TSQLTimeStamp& out);
bool ParseTime(std::string_view text, TSQLTimeStamp& out);

}  // namespace pg
