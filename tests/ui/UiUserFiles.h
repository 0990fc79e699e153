#pragma once
// The user-file fixtures (../UserFileFixtures.h) for the window tests: a
// forked child whose QTest failures fail the test, and the texts and bytes
// the window tests compare.

#include <QString>
#include <QtTest>

#include <functional>
#include <optional>
#include <string>

#include "UserFileFixtures.h"

// Runs body in a forked child (see userfiles::RunInChild); empty when it
// passed, else what went wrong. Check it with QVERIFY2(r.empty(), r.c_str()).
inline std::string InChild(const std::function<void()>& body, std::optional<userfiles::TUser> as = std::nullopt,
                           unsigned timeoutSeconds = 20) {
  return userfiles::RunInChild(
      [&] {
        body();
        return !QTest::currentTestFailed();
      },
      as, timeoutSeconds);
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// The bytes of a text in UTF-16 LE, unit by unit.
inline std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}
