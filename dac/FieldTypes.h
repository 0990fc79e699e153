#pragma once
// Field and parameter data types, and the column data types of the
// in-memory table.

#include <cstdint>

enum TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
  ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
  ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord,
  ftShortint, ftByte, ftExtended, ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject,
  ftSingle
};
constexpr int FieldTypeCount = ftSingle + 1;
static_assert(FieldTypeCount == 52);

// Name of a field type ("ftInteger"), for messages and tests.
const char* FieldTypeName(TFieldType t);

// What a parameter of a field type holds, for the database type a driver
// prepares and sends it as:
//   SmallInt  ftSmallint, ftShortint, ftByte
//   Integer   ftInteger, ftWord, ftAutoInc
//   LargeInt  ftLargeint, ftLongWord
//   Single    ftSingle
//   Float     ftFloat, ftExtended
//   Decimal   ftCurrency, ftBCD, ftFMTBcd
//   Boolean   ftBoolean
//   Date      ftDate
//   Time      ftTime
//   DateTime  ftDateTime, ftTimeStamp, ftOraTimeStamp
//   DateTimeOffset  ftTimeStampOffset
//   Text      ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftMemo,
//             ftWideMemo, ftFmtMemo, ftOraClob, ftDBaseOle
//   Bytes     ftBlob, ftBytes, ftVarBytes, ftGraphic, ftTypedBinary,
//             ftOraBlob, ftParadoxOle
//   Unknown   every other type
enum class TADFieldKind : uint8_t {
  Unknown, SmallInt, Integer, LargeInt, Single, Float, Decimal, Boolean, Date, Time, DateTime, DateTimeOffset,
  Text, Bytes
};
TADFieldKind FieldKindOf(TFieldType t);

// Data types of the columns of the in-memory table.
enum TADDataType : uint8_t {
  dtUnknown, dtBoolean, dtSByte, dtInt16, dtInt32, dtInt64, dtByte, dtUInt16, dtUInt32, dtUInt64,
  dtSingle, dtDouble, dtExtended, dtCurrency, dtBCD, dtFmtBCD, dtDateTime, dtTime, dtDate,
  dtDateTimeStamp, dtTimeIntervalFull, dtTimeIntervalYM, dtTimeIntervalDS, dtAnsiString,
  dtWideString, dtByteString, dtBlob, dtMemo, dtWideMemo, dtXML, dtHBlob, dtHMemo, dtWideHMemo,
  dtHBFile, dtRowSetRef, dtCursorRef, dtRowRef, dtArrayRef, dtParentRowRef, dtGUID, dtObject
};
