/*
 * Maps field types to printable names and to the kind of value a driver binds for them.
 */
#include "FieldTypes.h"

const char* FieldTypeName(TFieldType t) {
  // Indexed by the enum value, so the entries follow TFieldType's order. The array has
  // FieldTypeCount (52) slots, and a longer list does not compile.
  static constexpr const char* kNames[FieldTypeCount] = {
      "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
      "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
      "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
      "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
      "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
      "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
      "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
      "ftExtended", "ftConnection", "ftParams", "ftStream", "ftTimeStampOffset", "ftObject",
      "ftSingle"};
  // A value at or past FieldTypeCount, possible through a cast from uint8_t, returns "?" instead
  // of reading past the array.
  return static_cast<int>(t) < FieldTypeCount ? kNames[t] : "?";
}

TADFieldKind FieldKindOf(TFieldType t) {
  switch (t) {
    // Several types share a kind: ftShortint and ftByte are bound like ftSmallint.
    case ftSmallint: case ftShortint: case ftByte: return TADFieldKind::SmallInt;
    case ftInteger: case ftWord: case ftAutoInc: return TADFieldKind::Integer;
    case ftLargeint: case ftLongWord: return TADFieldKind::LargeInt;
    case ftSingle: return TADFieldKind::Single;
    case ftFloat: case ftExtended: return TADFieldKind::Float;
    case ftCurrency: case ftBCD: case ftFMTBcd: return TADFieldKind::Decimal;
    case ftBoolean: return TADFieldKind::Boolean;
    case ftDate: return TADFieldKind::Date;
    case ftTime: return TADFieldKind::Time;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: return TADFieldKind::DateTime;
    case ftTimeStampOffset: return TADFieldKind::DateTimeOffset;
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo: case ftWideMemo:
    case ftFmtMemo: case ftOraClob: case ftDBaseOle:
      return TADFieldKind::Text;
    case ftBlob: case ftBytes: case ftVarBytes: case ftGraphic: case ftTypedBinary: case ftOraBlob:
    case ftParadoxOle:
      return TADFieldKind::Bytes;
    // ftCursor, ftADT, ftArray, ftGuid, ftVariant and every other type not listed map to Unknown,
    // as does any value outside the enum.
    default: return TADFieldKind::Unknown;
  }
}
