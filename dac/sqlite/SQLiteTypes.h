#pragma once
// Types and values of the "SQLite" driver: declared column types to data
// types of the in-memory table, the reading of one cell into the table and
// the binding of the parameters.

#include <cstdint>

#include "ADDatS.h"
#include "ADParams.h"
#include "FieldTypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

struct TTypeInfo {
  TADDataType DataType = dtUnknown;  // dtUnknown: decide by the storage class
  uint32_t Size = 0;
  int16_t Precision = 0;
  int16_t Scale = 0;
};

// From a declared type such as "VARCHAR(40)", "DOUBLE PRECISION",
// "NUMERIC(10,2)": the first word, upper-cased, looked up in a table; a word
// the table lacks follows SQLite's own affinity rules ("INT" anywhere gives an
// integer, "CHAR"/"CLOB"/"TEXT" text, "REAL"/"FLOA"/"DOUB" a Double); what is
// left (empty, BLOB-less NUMERIC affinity) gives dtUnknown.
TTypeInfo DeclaredType(const char* aDeclared);

// By a value's storage class (SQLITE_INTEGER, ...): for expressions.
TTypeInfo StorageType(int aStorageClass);

// Reads column aColumn of the current row into the same column of the
// table's last row (Null there on entry, left so for NULL). The column's
// data type decides the kind;
// a value whose storage class does not fit the type is stored by its storage
// class (integer Int64, real Double, text UString, blob String of the bytes).
// Date-time columns take ISO-8601 text, a REAL as a Julian day number and an
// INTEGER as Unix seconds; text that is no valid date-time stays text.
void ReadCell(sqlite3_stmt* aStmt, int aColumn, TADDataType aType, TADDatSTable& aTable);

// Binds the parameters' current values to a statement whose markers are
// "?1", "?2", ... by parameter position: integers and truth values as
// integers, floats as reals, bytes as blobs, dates and times as text
// "YYYY-MM-DD HH:MM:SS[.SSS]" (DateTimeToISOText), decimals and text as
// UTF-8 text.
void BindParams(sqlite3* aDb, sqlite3_stmt* aStmt, const TADParams& aParams);

}  // namespace sqlite
