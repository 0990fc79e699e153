/*
 * Strips a leading sign, splits at the first dot, drops leading zeros of the whole part and
 * trailing zeros of the fraction, then reassembles with a minus only for a non-zero number.
 */
#include "ADDecimalText.h"

#include <algorithm>

std::string CanonicalDecimalText(std::string aText) {
  std::string sign;
  if (!aText.empty() && (aText[0] == '-' || aText[0] == '+')) {
    if (aText[0] == '-') sign = "-";
    aText.erase(0, 1);
  }
  const size_t dot = aText.find('.');
  std::string whole = aText.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : aText.substr(dot + 1);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (whole == "0" && frac.empty()) sign.clear();  // no negative zero
  return sign + whole + (frac.empty() ? "" : "." + frac);
}
