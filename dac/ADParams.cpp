/*
 * Stores typed parameter values and turns them into what a driver binds. Each setter settles the
 * data type first and then calls StoreHeld, which reads that type through IsWideTextType to decide
 * whether text moves between UTF-16 and the ANSI code page, so that order matters. TADParams owns
 * its parameters on the heap and finds them by name; ResolveBindValue maps one parameter to a
 * TADBindValue.
 */
#include "ADParams.h"

#include <string>

#include "ADConnDef.h"
#include "ADError.h"
#include "CodePage.h"
#include "VarConv.h"

namespace {

bool IsStringKeptType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar;
}

bool IsBlobKeptType(TFieldType t) {
  switch (t) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob: case ftOraClob: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

bool IsUtf16(const Variant& v) { return v.VarType() == varOleStr || v.VarType() == varUString; }

}  // namespace

bool TADParam::IsWideTextType() const {
  switch (fDataType) {
    case ftWideString: case ftFixedWideChar: case ftWideMemo: case ftFmtMemo: case ftDBaseOle:
      return true;
    case ftOraClob:
      // ftOraClob counts as wide only when the ADDataType refinement says so; with the default
      // dtUnknown it holds 8-bit text.
      return fADDataType == dtWideMemo || fADDataType == dtXML || fADDataType == dtWideHMemo;
    default:
      return false;
  }
}

void TADParam::StoreHeld(Variant aValue) {
  const bool wide = IsWideTextType();
  // Conversion follows fDataType at the time of the call, so a value stored earlier is not
  // converted again when the type changes; SetDataType clears it to Null instead.
  if (IsUtf16(aValue) && !wide)
    fValue = Variant::FromAnsiString(UnicodeToAnsi(aValue.AsUString()));
  else if (aValue.VarType() == varString && wide)
    fValue = Variant::FromUString(AnsiToUnicode(aValue.AsAnsiString()));
  else
    fValue = std::move(aValue);
}

void TADParam::SetDataType(TFieldType aType) {
  if (aType == fDataType) return;
  fDataType = aType;
  fValue = Variant::Null();
}

void TADParam::SetValue(const Variant& aValue) {
  // The type is inferred before StoreHeld runs: a UString given to an untyped parameter makes it
  // ftString, which is not wide, so the text is stored as ANSI.
  if (fDataType == ftUnknown) fDataType = FieldTypeOfValue(aValue);
  StoreHeld(aValue);
}

void TADParam::SetAsInteger(int32_t aValue) {
  fDataType = ftInteger;
  StoreHeld(Variant::FromInteger(aValue));
}

void TADParam::SetAsString(const UnicodeString& aValue) {
  // A parameter already ftWideString or ftFixedWideChar keeps that type and the text stays UTF-16;
  // from ftString or ftFixedChar it goes to ANSI.
  if (!IsStringKeptType(fDataType)) fDataType = ftString;
  StoreHeld(Variant::FromUString(aValue));
}

void TADParam::SetAsDate(TDateTime aValue) {
  fDataType = ftDate;
  StoreHeld(Variant::FromDate(aValue));
}

void TADParam::SetAsTime(TDateTime aValue) {
  fDataType = ftTime;
  StoreHeld(Variant::FromDate(aValue));
}

void TADParam::SetAsDateTime(TDateTime aValue) {
  fDataType = ftDateTime;
  StoreHeld(Variant::FromDate(aValue));
}

void TADParam::SetAsFloat(double aValue) {
  fDataType = ftFloat;
  StoreHeld(Variant::FromDouble(aValue));
}

void TADParam::SetAsBlob(const RawByteString& aValue) {
  if (!IsBlobKeptType(fDataType)) fDataType = ftBlob;
  // The bytes are wrapped as an 8-bit string; on a wide type such as ftWideMemo, StoreHeld decodes
  // them from the ANSI code page into UTF-16.
  StoreHeld(Variant::FromAnsiString(aValue));
}

TFieldType FieldTypeOfValue(const Variant& aValue) {
  switch (aValue.VarType()) {
    case varSmallint: return ftSmallint;
    case varInteger: return ftInteger;
    case varSingle: return ftSingle;
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varOleStr: case varString: case varUString: return ftString;
    case varBoolean: return ftBoolean;
    case varShortInt: return ftShortint;
    case varByte: return ftByte;
    case varWord: return ftWord;
    case varLongWord: return ftLongWord;
    case varInt64: case varUInt64: return ftLargeint;
    case varByteArray: return ftBlob;
    case varFMTBcd: return ftFMTBcd;
    case varSQLTimeStamp: return ftTimeStamp;
    case varADSQLTimeInterval: return ftOraInterval;
    default: return ftUnknown;
  }
}

TADParam& TADParams::Items(int aIndex) {
  if (aIndex < 0 || aIndex >= Count()) throw EArgumentOutOfRangeException();
  return *fItems[static_cast<size_t>(aIndex)];
}

const TADParam& TADParams::Items(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) throw EArgumentOutOfRangeException();
  return *fItems[static_cast<size_t>(aIndex)];
}

int TADParams::IndexOf(std::u16string_view aName) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    if (SameTextAZ(fItems[i]->Name(), aName)) return static_cast<int>(i);
  return -1;
}

TADParam* TADParams::FindParam(std::u16string_view aName) {
  const int i = IndexOf(aName);
  return i < 0 ? nullptr : fItems[static_cast<size_t>(i)].get();
}

TADParam& TADParams::Add(UnicodeString aName) {
  // Each parameter lives in its own heap object, so references handed out earlier stay valid when
  // the vector grows; no duplicate name is checked.
  fItems.push_back(std::make_unique<TADParam>(std::move(aName)));
  return *fItems.back();
}

// ---------------------------------------------------------------------------
// What to send for a parameter.

namespace {

// Currency is an integer scaled by 10000: exact decimal text, trailing
// zeros of the fraction dropped.
UnicodeString CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN, whose negation does
  // not fit in int64_t.
  uint64_t m = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(m / 10000);
  unsigned frac = static_cast<unsigned>(m % 10000);
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // The remainder is padded to four digits before trailing zeros go: scaled -125000 gives whole
    // 12 and fraction 5000, then 5, so -12.5; a remainder of 50 becomes 0050, then .005.
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    text += '.' + f;
  }
  if (negative) text.insert(0, 1, '-');
  return Utf8ToUtf16(text);
}

}  // namespace

TADBindValue ResolveBindValue(const TADParam& aParam) {
  TADBindValue r;
  const Variant& v = aParam.Value();
  const TVarType kind = v.VarType();
  if (v.IsEmptyOrNull()) return r;

  auto asDateTime = [&](TADBindKind k) {
    r.Kind = k;
    // An SQL time stamp is converted field by field; any other kind goes through VarToDouble,
    // which must yield a TDateTime number.
    r.Float = kind == varSQLTimeStamp ? SQLTimeStampToDateTime(v.AsSQLTimeStamp()) : VarToDouble(v);
    return r;
  };
  // The field kind of the data type is checked before the value's kind, so a date type sends its
  // value as a date even when it holds text or a number.
  const TADFieldKind fieldKind = FieldKindOf(aParam.DataType());
  switch (fieldKind) {
    case TADFieldKind::Date: return asDateTime(TADBindKind::Date);
    case TADFieldKind::Time: return asDateTime(TADBindKind::Time);
    case TADFieldKind::DateTime: case TADFieldKind::DateTimeOffset: return asDateTime(TADBindKind::DateTime);
    default:
      break;
  }
  // A byte array is sent as raw bytes on any data type; 8-bit text counts as bytes only when the
  // type's field kind is Bytes, otherwise it is decoded as text further down.
  if (kind == varByteArray) {
    r.Kind = TADBindKind::Bytes;
    r.Bytes.assign(v.AsBytes().begin(), v.AsBytes().end());
    return r;
  }
  if (kind == varString && fieldKind == TADFieldKind::Bytes) {
    r.Kind = TADBindKind::Bytes;
    r.Bytes = v.AsAnsiString();
    return r;
  }
  switch (kind) {
    case varBoolean:
      r.Kind = TADBindKind::Boolean;
      r.Int = v.AsBoolean() ? 1 : 0;
      return r;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      r.Kind = TADBindKind::Integer;
      r.Int = v.AsInt64();
      return r;
    case varUInt64:
      // A UInt64 up to INT64_MAX fits the signed Int field; 18446744073709551615 instead goes as
      // the decimal text of its digits.
      if (v.AsUInt64() <= static_cast<uint64_t>(INT64_MAX)) {
        r.Kind = TADBindKind::Integer;
        r.Int = static_cast<int64_t>(v.AsUInt64());
      } else {
        r.Kind = TADBindKind::Decimal;
        r.Text = Utf8ToUtf16(std::to_string(v.AsUInt64()));
      }
      return r;
    case varSingle: case varDouble:
      r.Kind = TADBindKind::Float;
      r.Float = v.AsDouble();
      return r;
    case varCurrency:
      r.Kind = TADBindKind::Decimal;
      r.Text = CurrencyText(v.AsInt64());
      return r;
    case varFMTBcd:
      r.Kind = TADBindKind::Decimal;
      r.Text = Utf8ToUtf16(v.AsBcd().Text);
      return r;
    case varDate:
      return asDateTime(TADBindKind::DateTime);
    case varSQLTimeStamp:
      return asDateTime(TADBindKind::DateTime);
    case varOleStr: case varUString:
      r.Kind = TADBindKind::Text;
      r.Text = v.AsUString();
      return r;
    case varString:
      r.Kind = TADBindKind::Text;
      r.Text = AnsiToUnicode(v.AsAnsiString());
      return r;
    default:
      throw EADException(u"Parameter \"" + aParam.Name() + u"\" holds a value of a kind that cannot be sent (" +
                         IntToStr(kind) + u")");
  }
}
