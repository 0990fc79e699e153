#pragma once
// Exceptions of the run-time library we stand in for, with their exact
// messages, and the UTF-8 <-> UTF-16 conversions used at the system's edges.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// Text inside the system is UTF-16.
using UnicodeString = std::u16string;
// 8-bit units that no character conversion touches.
using RawByteString = std::string;
// 8-bit text in the system's ANSI code page.
using AnsiString = std::string;

// Invalid UTF-8 sequences become U+FFFD.
UnicodeString Utf8ToUtf16(std::string_view s);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// The same conversions appending to out, so a caller converting much text
// piece by piece can reuse one buffer.
void AppendUtf8AsUtf16(UnicodeString& out, std::string_view s);
void AppendUtf16AsUtf8(std::string& out, std::u16string_view s);
// Shorthand for literals and ASCII text in code and tests.
inline UnicodeString U(std::string_view utf8) { return Utf8ToUtf16(utf8); }

// UTF-16 text as the units of a C interface with a 16-bit type of its own
// (ODBC's SQLWCHAR), ended by a zero unit; and back.
template <class Unit>
std::vector<Unit> ToUtf16Units(std::u16string_view s) {
  static_assert(sizeof(Unit) == sizeof(char16_t), "the units must be UTF-16 code units");
  std::vector<Unit> out(s.begin(), s.end());
  out.push_back(0);
  return out;
}
template <class Unit>
UnicodeString FromUtf16Units(const Unit* units, size_t length) {
  static_assert(sizeof(Unit) == sizeof(char16_t), "the units must be UTF-16 code units");
  return UnicodeString(units, units + length);
}

// Equal when equal after folding A-Z to a-z; every other character must be
// exactly the same (a and A match, ä and Ä do not).
bool SameTextAZ(std::u16string_view a, std::u16string_view b);

// Which characters count as blanks at the ends of a text.
enum class TBlanks : uint8_t {
  SpaceTab,           // space and tab
  WithLineBreaks,     // also CR and LF
  WithNoBreakSpaces,  // also CR, LF and the no-break spaces U+00A0 and U+202F
};
bool IsTextBlank(char16_t c, TBlanks blanks);
// The text without the blanks at its two ends.
std::u16string_view TrimBlanks(std::u16string_view s, TBlanks blanks);

// A whole, non-negative decimal number that fits 32 bits ("250"), as a
// setting's text gives one: digits only, no blanks, no "+" (a minus sign
// passes only before a zero). False for anything else.
bool TryStrToWholeNumber(std::u16string_view s, int32_t& result);

class Exception : public std::exception {
 public:
  explicit Exception(UnicodeString message);
  const UnicodeString& Message() const noexcept { return fMessage; }
  // The message in UTF-8.
  const char* what() const noexcept override { return fUtf8.c_str(); }
  // The platform's class name ("Exception", "EAbort", ...).
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  UnicodeString fMessage;
  std::string fUtf8;
};

#define TRAMOVIX_EXCEPTION_CLASS(Name, Base)                                  \
  class Name : public Base {                                                  \
   public:                                                                    \
    using Base::Base;                                                         \
    const char* ClassName() const noexcept override { return #Name; }         \
  };

// Silent exception: the default error display shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception(u"Operation aborted") {}
  explicit EAbort(UnicodeString m) : Exception(std::move(m)) {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

// "Argument out of range"
class EArgumentOutOfRangeException : public Exception {
 public:
  EArgumentOutOfRangeException() : Exception(u"Argument out of range") {}
  const char* ClassName() const noexcept override { return "EArgumentOutOfRangeException"; }
};

// "Assertion failure (%s, line %d)"
class EAssertionFailed : public Exception {
 public:
  EAssertionFailed(const char* file, int line);
  const char* ClassName() const noexcept override { return "EAssertionFailed"; }
};
// Raises EAssertionFailed naming this source position when cond is false.
#define RTL_ASSERT(cond) \
  do {                   \
    if (!(cond)) throw EAssertionFailed(__FILE__, __LINE__); \
  } while (0)

TRAMOVIX_EXCEPTION_CLASS(EVariantError, Exception)
TRAMOVIX_EXCEPTION_CLASS(EVariantOverflowError, EVariantError)
TRAMOVIX_EXCEPTION_CLASS(EVariantTypeCastError, EVariantError)
TRAMOVIX_EXCEPTION_CLASS(EMathError, Exception)
TRAMOVIX_EXCEPTION_CLASS(EConvertError, Exception)
TRAMOVIX_EXCEPTION_CLASS(EStreamError, Exception)
TRAMOVIX_EXCEPTION_CLASS(EFCreateError, EStreamError)
TRAMOVIX_EXCEPTION_CLASS(EWriteError, EStreamError)
TRAMOVIX_EXCEPTION_CLASS(EReadError, EStreamError)
TRAMOVIX_EXCEPTION_CLASS(EIniFileException, Exception)

// "Out of memory": an allocation failed. Raised where the memory taken so
// far has been given back, so that making the exception needs little.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception(u"Out of memory") {}
  const char* ClassName() const noexcept override { return "EOutOfMemory"; }
};

// "Invalid floating point operation"
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError(u"Invalid floating point operation") {}
  const char* ClassName() const noexcept override { return "EInvalidOp"; }
};

// An operating-system error: "System Error.  Code: %d.\r\n%s"
class EOSError : public Exception {
 public:
  EOSError(int32_t code, const UnicodeString& description);
  int32_t ErrorCode() const noexcept { return fErrorCode; }
  const char* ClassName() const noexcept override { return "EOSError"; }

 private:
  int32_t fErrorCode;
};

// Decimal text of an integer, hyphen-minus for negatives, no grouping.
UnicodeString IntToStr(int64_t value);
