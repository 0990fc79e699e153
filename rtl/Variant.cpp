/*
 * Builds Variants by pairing each kind code with the payload type its accessor reads. Smaller
 * integer kinds are widened to int64_t and Single to double, so AsInt64 and AsDouble each serve a
 * whole group of kinds.
 */
#include "Variant.h"

// Null and Empty both hold std::monostate; only the kind code tells them apart, and equality
// compares both.
Variant Variant::Null() { return Variant(varNull, std::monostate{}); }
Variant Variant::FromSmallint(int16_t v) { return Variant(varSmallint, int64_t{v}); }
Variant Variant::FromInteger(int32_t v) { return Variant(varInteger, int64_t{v}); }
// The float widens to double exactly; the kind code still marks it as Single.
Variant Variant::FromSingle(float v) { return Variant(varSingle, double{v}); }
Variant Variant::FromDouble(double v) { return Variant(varDouble, v); }
// The argument is already scaled: 1.5 is passed as 15000.
Variant Variant::FromCurrencyScaled(int64_t v) { return Variant(varCurrency, v); }
Variant Variant::FromDate(TDateTime v) { return Variant(varDate, v); }
Variant Variant::FromOleStr(UnicodeString v) { return Variant(varOleStr, std::move(v)); }
Variant Variant::FromUString(UnicodeString v) { return Variant(varUString, std::move(v)); }
Variant Variant::FromAnsiString(std::string v) { return Variant(varString, std::move(v)); }
Variant Variant::FromBoolean(bool v) { return Variant(varBoolean, v); }
Variant Variant::FromShortInt(int8_t v) { return Variant(varShortInt, int64_t{v}); }
Variant Variant::FromByte(uint8_t v) { return Variant(varByte, int64_t{v}); }
Variant Variant::FromWord(uint16_t v) { return Variant(varWord, int64_t{v}); }
// LongWord fits int64_t without sign loss, unlike UInt64, which keeps its own uint64_t slot.
Variant Variant::FromLongWord(uint32_t v) { return Variant(varLongWord, int64_t{v}); }
Variant Variant::FromInt64(int64_t v) { return Variant(varInt64, v); }
Variant Variant::FromUInt64(uint64_t v) { return Variant(varUInt64, v); }
Variant Variant::FromBytes(std::vector<uint8_t> v) { return Variant(varByteArray, std::move(v)); }
Variant Variant::FromBcd(TBcd v) { return Variant(varFMTBcd, std::move(v)); }
Variant Variant::FromSQLTimeStamp(TSQLTimeStamp v) { return Variant(varSQLTimeStamp, v); }
Variant Variant::FromInterval(TADSQLTimeInterval v) { return Variant(varADSQLTimeInterval, v); }
Variant Variant::FromInterface(IPtr<IInterface> v) { return Variant(varUnknown, std::move(v)); }
// Error codes share the int64_t slot with the integer kinds; only the kind code keeps them apart.
Variant Variant::FromError(int32_t code) { return Variant(varError, int64_t{code}); }
