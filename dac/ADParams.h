#pragma once
// Command parameters: TADParam (name, data type, value) and the collection
// TADParams that a command builds from the parameter markers of its text.
//
// A parameter holds a TFieldType (ftUnknown until someone types it) and a
// Variant value (Null until someone assigns one). The nine assignments:
//
//   SetValue(v)        DataType unchanged; when ftUnknown, taken from the kind
//                      of v (FieldTypeOfValue); then the value is stored by the
//                      text-held rule below.
//   SetAsInteger(i)    DataType := ftInteger; value Integer.
//   SetAsString(s)     DataType kept when ftString, ftFixedChar, ftWideString,
//                      ftFixedWideChar, else ftString; value the text.
//   SetAsDate(d)       DataType := ftDate;     value Date (the whole d).
//   SetAsTime(d)       DataType := ftTime;     value Date (the whole d).
//   SetAsDateTime(d)   DataType := ftDateTime; value Date (the whole d).
//   SetAsFloat(x)      DataType := ftFloat;    value Double.
//   SetAsBlob(bytes)   DataType kept when ftBlob, ftMemo, ftGraphic, ftFmtMemo,
//                      ftDBaseOle, ftTypedBinary, ftOraBlob, ftOraClob,
//                      ftWideMemo, else ftBlob; value the bytes as an 8-bit
//                      string (kind String).
//   SetDataType(t)     a different type replaces the old one and resets the
//                      value to Null; the same type changes nothing.
//
// Text held: after the data type is settled every assignment stores its value
// so that UTF-16 text (OleStr, UString) given to a parameter that is not of a
// wide text type becomes 8-bit text in the ANSI code page (UnicodeToAnsi), and
// 8-bit text (String) given to a wide text type becomes UTF-16 (AnsiToUnicode).
// Wide text types: ftWideString, ftFixedWideChar, ftWideMemo, ftFmtMemo,
// ftDBaseOle, and ftOraClob when ADDataType is dtWideMemo, dtXML or
// dtWideHMemo. Every other value is stored unchanged, with its kind.
//
// Drivers read Name(), DataType() and Value(), or let ResolveBindValue decide
// what to send.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "FieldTypes.h"
#include "Variant.h"

class TADParam {
 public:
  explicit TADParam(UnicodeString aName) : fName(std::move(aName)) {}

  const UnicodeString& Name() const { return fName; }
  TFieldType DataType() const { return fDataType; }
  // Refines ftOraClob only (see the text-held rule); dtUnknown by default.
  TADDataType ADDataType() const { return fADDataType; }
  const Variant& Value() const { return fValue; }
  bool IsNull() const { return fValue.IsEmptyOrNull(); }

  void SetDataType(TFieldType aType);
  void SetADDataType(TADDataType aType) { fADDataType = aType; }
  void SetValue(const Variant& aValue);
  void SetAsInteger(int32_t aValue);
  void SetAsString(const UnicodeString& aValue);
  void SetAsDate(TDateTime aValue);
  void SetAsTime(TDateTime aValue);
  void SetAsDateTime(TDateTime aValue);
  void SetAsFloat(double aValue);
  void SetAsBlob(const RawByteString& aValue);

  // Whether this parameter's type holds text as UTF-16 (text-held rule).
  bool IsWideTextType() const;

 private:
  void StoreHeld(Variant aValue);

  UnicodeString fName;
  TFieldType fDataType = ftUnknown;
  TADDataType fADDataType = dtUnknown;
  Variant fValue = Variant::Null();
};

// The data type a parameter of type ftUnknown takes from a value's kind:
// Smallint ftSmallint, Integer ftInteger, Single ftSingle, Double ftFloat,
// Currency ftCurrency, Date ftDateTime, OleStr/String/UString ftString,
// Boolean ftBoolean, ShortInt ftShortint, Byte ftByte, Word ftWord, LongWord
// ftLongWord, Int64/UInt64 ftLargeint, array of Byte ftBlob, BCD ftFMTBcd,
// SQL time stamp ftTimeStamp, interval ftOraInterval; anything else ftUnknown.
TFieldType FieldTypeOfValue(const Variant& aValue);

// The parameters of one command, in the order their names first occur in the
// command text. Items keep their address for the collection's life.
class TADParams {
 public:
  int Count() const { return static_cast<int>(fItems.size()); }
  // 0-based. Outside 0..Count()-1: EArgumentOutOfRangeException
  // ("Argument out of range").
  TADParam& Items(int aIndex);
  const TADParam& Items(int aIndex) const;
  TADParam& operator[](int aIndex) { return Items(aIndex); }
  const TADParam& operator[](int aIndex) const { return Items(aIndex); }
  // The first parameter whose name equals aName when A-Z are compared without
  // case (every other character exactly); nullptr when none.
  TADParam* FindParam(std::u16string_view aName);
  // 0-based index as FindParam finds it; -1 when none.
  int IndexOf(std::u16string_view aName) const;
  TADParam& Add(UnicodeString aName);
  void Clear() { fItems.clear(); }

 private:
  std::vector<std::unique_ptr<TADParam>> fItems;
};

// What a driver sends for one parameter, decided from its data type first and
// its value's kind second:
//   Null      value Null or Empty (whatever the type);
//   Date, Time, DateTime
//             type ftDate / ftTime / ftDateTime, ftTimeStamp, ftOraTimeStamp,
//             ftTimeStampOffset (value converted to a TDateTime in Float; text
//             that is no number fails with the variant type-cast error), or a
//             value of kind Date or SQL time stamp on another type (DateTime);
//   Bytes     type ftBlob, ftGraphic, ftTypedBinary, ftOraBlob, ftBytes,
//             ftVarBytes, ftParadoxOle with 8-bit or byte-array value, or a
//             byte-array value on any type (raw bytes in Bytes);
//   Boolean   kind Boolean (Int 0 or 1);
//   Integer   the integer kinds (Int); a UInt64 above INT64_MAX goes as Decimal;
//   Float     Single, Double (Float);
//   Decimal   BCD, Currency (canonical decimal text in Text: "-12.5", "3");
//   Text      UTF-16 text as is, 8-bit text decoded from the ANSI code page.
// Any other kind (interface, error, interval, ...) raises EADException naming
// the parameter.
enum class TADBindKind : uint8_t { Null, Boolean, Integer, Float, Decimal, Date, Time, DateTime, Text, Bytes };

struct TADBindValue {
  TADBindKind Kind = TADBindKind::Null;
  int64_t Int = 0;      // Boolean, Integer
  double Float = 0.0;   // Float; Date, Time, DateTime as a TDateTime
  UnicodeString Text;   // Text, Decimal
  std::string Bytes;    // Bytes
};

TADBindValue ResolveBindValue(const TADParam& aParam);
