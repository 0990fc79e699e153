#include "Locale.h"

#include <cstdlib>

std::string UserLocaleName() {
  const char* value = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      value = v;
      break;
    }
  }
  std::string name = value ? value : "";
  // "de_DE.UTF-8@euro" -> "de_DE"
  if (auto pos = name.find_first_of(".@"); pos != std::string::npos) name.resize(pos);
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}
