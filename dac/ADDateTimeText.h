#pragma once
// Date-time text as databases exchange it (ISO 8601 style): the one writer
// and the one reader every driver that exchanges dates as text uses.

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

// The forms of date-time text the reader takes.
enum class TADDateTimeTextForm : uint8_t {
  // As SQLite and ODBC drivers write it: "YYYY-MM-DD", "YYYY-MM-DD
  // HH:MM[:SS[.fff...]]" (also with "T" between date and time) or
  // "HH:MM[:SS[.fff...]]", a time optionally followed by "Z". The fields
  // must form a valid date and time of day.
  ISO,
  // PostgreSQL's output in DateStyle ISO: the same with the seconds always
  // written, a year of one or more digits (up to 32767), " BC" after a date
  // (the year 1 BC is the year 0), and a UTC offset ("+02", "-05:30",
  // "+05:30:15") after the time of a date-time, which is dropped: the value
  // is the local time it was written with. The fields are taken as sent.
  PostgreSQL,
};

// Reads one of the texts of aForm; fraction digits beyond the third are cut.
// Returns None (aResult untouched) for anything else, leading or trailing
// blanks included. A time without date gets 1899-12-30.
TADISOParts ParseISODateTime(std::string_view aText, TSQLTimeStamp& aResult,
                             TADDateTimeTextForm aForm = TADDateTimeTextForm::ISO);
