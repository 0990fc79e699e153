#pragma once
// The system's ANSI code page, as Windows would choose it for the user's
// locale: always a single-byte Windows code page here (1252 when nothing
// fits). Conversion from UTF-16 uses best fit where one exists, else "?".

#include <string>
#include <string_view>

#include "SysUtils.h"

// 1250..1258 or 874, from the user's locale.
int AnsiCodePage();
// Same choice for an explicit ICU locale id ("de_DE", "ru_RU", "tr").
int CodePageForLocale(const std::string& localeName);

AnsiString UnicodeToAnsi(std::u16string_view text);
UnicodeString AnsiToUnicode(std::string_view text);
AnsiString UnicodeToCodePage(std::u16string_view text, int codePage);
UnicodeString CodePageToUnicode(std::string_view text, int codePage);
