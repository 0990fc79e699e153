#pragma once
// The user's locale (LC_ALL) for one scope, with the ANSI code page taken
// from it again at the start and at the end, so that a test that needs a
// code page has it whatever locale the run has and whatever ran before.
// What was there before (LC_ALL set, or not set) comes back at the end.

#include <cstdlib>
#include <optional>
#include <string>

#include "CodePage.h"

namespace testsupport {

class TUserLocale {
 public:
  explicit TUserLocale(const char* locale) {
    if (const char* old = std::getenv("LC_ALL")) fOld = old;
    ::setenv("LC_ALL", locale, 1);
    RereadAnsiCodePage();
  }
  ~TUserLocale() {
    if (fOld)
      ::setenv("LC_ALL", fOld->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
    RereadAnsiCodePage();
  }
  TUserLocale(const TUserLocale&) = delete;
  TUserLocale& operator=(const TUserLocale&) = delete;

 private:
  std::optional<std::string> fOld;
};

// Locales with a known code page: Western (1252) and Cyrillic (1251).
inline constexpr const char* kWesternLocale = "de_DE.UTF-8";
inline constexpr const char* kCyrillicLocale = "ru_RU.UTF-8";

}  // namespace testsupport
