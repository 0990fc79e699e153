#pragma once
// Types and values of the "PG" driver: the mapping between PostgreSQL's
// types and the platform's data types, the reading of the server's text
// output into the table, and the values sent for parameters. Needs nothing
// of the client library.

#include <cstdint>
#include <string>

#include "ADDatS.h"
#include "ADParams.h"
#include "FieldTypes.h"
#include "Variant.h"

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

}  // namespace pg
