#pragma once
// Variant conversions of the typed column getters, with the platform's
// failure messages:
//   EVariantOverflowError  "Overflow while converting variant of type (%s) into type (%s)"
//   EVariantTypeCastError  "Could not convert variant of type (%s) into type (%s)"
// Null is not accepted by these (the getters test for it first): converting
// Null raises the type-cast failure. So do intervals, interface references
// and arrays, except that a byte array read as 8-bit text gives its bytes.

#include <cstdint>

#include "Variant.h"

// The kind's name as the messages give it ("Integer", "UnicodeString",
// "SQLTimeStampVariantType", "Array Byte", ...).
UnicodeString VarTypeName(const Variant& v);

int32_t VarToInteger(const Variant& v);
double VarToDouble(const Variant& v);
UnicodeString VarToUnicodeString(const Variant& v);
// 8-bit text: AnsiString bytes unchanged, other values as text in the ANSI code page.
RawByteString VarToRawByteString(const Variant& v);

// The date-time number of an SQL time stamp (blank gives 0.0). Raises
// EConvertError "Invalid argument to date encode" / "time encode".
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts);
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);
