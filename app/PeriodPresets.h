#pragma once
// The period presets of the period list: for each preset the first and the
// last day of its period, computed from a given "today". Weeks run Monday to
// Sunday whatever the locale says; quarters begin in January, April, July and
// October.

#include <array>
#include <optional>

#include "DateUtils.h"

// Indexes of the entries of the period list, in list order.
enum TPeriodPreset : int {
  ppAll = 0,
  ppToday,
  ppThisWeek,
  ppThisMonth,
  ppThisQuarter,
  ppThisYear,
  ppYesterday,
  ppLastWeek,
  ppLastMonth,
  ppLastQuarter,
  ppLastYear,
  ppCustom,
};

// The entries of the period list, in this order.
inline constexpr std::array<const char16_t*, 12> PeriodPresetNames = {
    u"Alle",          u"Heute",         u"Diese Woche",  u"Dieser Monat",
    u"Dieses Quartal", u"Dieses Jahr",  u"Gestern",      u"Letzte Woche",
    u"Letzter Monat", u"Letztes Quartal", u"Letztes Jahr", u"Benutzerdefiniert",
};

struct TPeriod {
  TDateTime FirstDay;  // whole day
  TDateTime LastDay;   // whole day, inclusive
};

// The period of preset Index (ppToday .. ppLastYear) seen from the day Today
// (its time of day is ignored). Every other index (ppAll, ppCustom, -1, ...)
// has no period: the pickers are left as they are.
std::optional<TPeriod> PresetPeriod(int Index, TDateTime Today);

// First and last day of the quarter of d. The first month is reached by
// stepping d back one month at a time (day clamped to the shorter month).
TDateTime StartOfTheQuarter(TDateTime d);
TDateTime EndOfTheQuarter(TDateTime d);
