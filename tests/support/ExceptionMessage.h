#pragma once
// The message of the exception a call raises, for tests that compare it.

#include <functional>
#include <string>

#include "SysUtils.h"

inline std::u16string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"<no exception>";
}
