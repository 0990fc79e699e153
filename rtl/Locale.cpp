/*
 * Builds the user's locale name from the first non-empty of LC_ALL, LC_CTYPE and LANG, dropping
 * any code set and modifier and turning a latin or cyrillic modifier into a script part.
 */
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
  // A "@latin"/"@cyrillic" modifier chooses the script (sr_RS@latin).
  std::string script;
  if (auto at = name.find('@'); at != std::string::npos) {
    const std::string modifier = name.substr(at + 1);
    if (modifier == "latin") script = "Latn";
    else if (modifier == "cyrillic") script = "Cyrl";
  }
  // "de_DE.UTF-8@euro" -> "de_DE"
  if (auto pos = name.find_first_of(".@"); pos != std::string::npos) name.resize(pos);
  if (!script.empty()) {
    const auto us = name.find('_');
    // The script goes after the language, so "sr_RS@latin" becomes "sr" + "_Latn" + "_RS", that is
    // "sr_Latn_RS".
    name = us == std::string::npos ? name + "_" + script : name.substr(0, us) + "_" + script + name.substr(us);
  }
  // An unset or empty variable, or the C or POSIX locale, gives "en_US".
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}
