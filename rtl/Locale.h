#pragma once
// The user's default locale as the platform gives it: from the environment
// (LC_ALL, then LC_CTYPE, then LANG), "en_US" when none is set or it is the
// plain C/POSIX locale. Returned as an ICU locale id ("de_DE", "tr_TR").

#include <string>

std::string UserLocaleName();
