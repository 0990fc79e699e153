#pragma once
// The system's ANSI code page, as Windows would choose it for the user's
// locale: always a single-byte Windows code page here (1252 when nothing
// fits). Conversion from UTF-16 uses best fit where one exists, else "?".

#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

// 1250..1258 or 874, from the user's locale at first call; like the system
// setting it stands for, it stays fixed for the life of the process.
int AnsiCodePage();
// Takes the code page from the user's locale again. For tests that run
// under a locale of their own; the program never changes it.
void RereadAnsiCodePage();
// Same choice for an explicit ICU locale id ("de_DE", "ru_RU", "tr").
int CodePageForLocale(const std::string& localeName);

AnsiString UnicodeToAnsi(std::u16string_view text);
// The same into out (replacing its contents), reusing its buffer.
void UnicodeToAnsiInto(std::u16string_view text, AnsiString& out);
UnicodeString AnsiToUnicode(std::string_view text);
// A run of characters, next to each other, that AppendUnicodeAsAnsi wrote as
// bytes the code page cannot give back (best fits or "?"): where the first
// byte is in out and how many bytes (one per character), where the first
// character is in text and how many units (two for a surrogate pair). Text
// of other scripts misses whole words at a time, so runs keep the list short.
struct TAnsiMiss {
  size_t Byte;
  size_t Bytes;
  size_t Unit;
  size_t Units;
};

// The same conversions appending to out. AppendUnicodeAsAnsi returns true
// when every character of text is one the code page holds itself (no best
// fit, no "?"), so that AppendAnsiAsUnicode gives text back unchanged; with
// misses, it appends there every character that is not.
bool AppendUnicodeAsAnsi(std::u16string_view text, AnsiString& out, std::vector<TAnsiMiss>* misses = nullptr);
void AppendAnsiAsUnicode(std::string_view text, UnicodeString& out);
// codePage is one of AnsiCodePage()'s answers; any other raises EConvertError.
// A byte the page leaves undefined decodes to a code point that encodes back
// to it (C1 control for 0x80..0x9F, else U+F700 + byte).
AnsiString UnicodeToCodePage(std::u16string_view text, int codePage);
UnicodeString CodePageToUnicode(std::string_view text, int codePage);
