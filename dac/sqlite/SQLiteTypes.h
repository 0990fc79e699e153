#pragma once
// Type mapping of the SQLite driver: declared column types to data types of
// the in-memory table, and the reading of one cell into a Variant.

#include <cstdint>

#include "ADDatS.h"
#include "FieldTypes.h"
#include "Variant.h"

struct sqlite3_stmt;

struct TSQLiteTypeInfo {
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
TSQLiteTypeInfo SQLiteDeclaredType(const char* aDeclared);

// By a value's storage class (SQLITE_INTEGER, ...): for expressions.
TSQLiteTypeInfo SQLiteStorageType(int aStorageClass);

// Reads column aColumn of the current row into the same column of the
// table's last row (Null there on entry, left so for NULL). The column's
// data type decides the kind;
// a value whose storage class does not fit the type is stored by its storage
// class (integer Int64, real Double, text UString, blob String of the bytes).
// Date-time columns take ISO-8601 text, a REAL as a Julian day number and an
// INTEGER as Unix seconds; text that is no valid date-time stays text.
void ReadSQLiteCell(sqlite3_stmt* aStmt, int aColumn, TADDataType aType, TADDatSTable& aTable);

// The TDateTime of a time stamp (no validation; the fields come from the
// parser or from DecodeDateTime).
TDateTime SQLiteTimeStampToDateTime(const TSQLTimeStamp& aValue);
