#pragma once
// Date-time text as databases exchange it (ISO 8601 style).

#include <string>
#include <string_view>

#include "DateUtils.h"
#include "Variant.h"

// "YYYY-MM-DD HH:MM:SS", with ".SSS" only when the milliseconds are not zero
// (text compares character by character: a bound value written with
// ".000" would sort after the same instant stored without it). Date only:
// "YYYY-MM-DD"; time only: "HH:MM:SS[.SSS]". The value is split as
// DecodeDateTime does (to the nearest millisecond; EInvalidOp for NaN or out
// of range).
std::string DateTimeToISOText(TDateTime aValue);
std::string DateToISOText(TDateTime aValue);
std::string TimeToISOText(TDateTime aValue);

// What ParseISODateTime found.
enum class TADISOParts : uint8_t { None, Date, Time, DateTime };

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff...]]" (also with "T" between
// date and time), or "HH:MM[:SS[.fff...]]", optionally followed by "Z";
// fraction digits beyond the third are cut. Fields must form a valid date and
// time of day. Returns None (aResult untouched) for anything else, leading or
// trailing blanks included. A time without date gets 1899-12-30.
TADISOParts ParseISODateTime(std::string_view aText, TSQLTimeStamp& aResult);
