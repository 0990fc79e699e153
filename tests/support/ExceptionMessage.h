#pragma once
// The message and the class of the exception a call raises, for tests that
// compare them; a call that raises nothing gives "<no exception>".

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

inline const char* ClassOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.ClassName();
  }
  return "<no exception>";
}
