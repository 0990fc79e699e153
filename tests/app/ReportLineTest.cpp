/*
 * Checks the fixed-column play-log report line that FormatPlayLogRecord builds and
 * AppendPlayLogRecord appends, and requires both paths to give the same text. Each expected line
 * is spelled out field by field: station codes, the start date as DDMMYYYY, the item number, the
 * played duration as minutes and seconds, title, composer, the item duration, label code and
 * label, ISRC, artist, and the start and end times as hhmmss. The cases cover NULL-like values,
 * over-long texts that push later fields right, signs, truncation, rounding at midnight and
 * extended-precision sums. Values that cannot be counted must raise EInvalidOp and leave the
 * output text as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ReportLine.h"

namespace {

// n blanks, used to spell out the padding between fields.
UnicodeString Sp(size_t n) { return UnicodeString(n, u' '); }

// EncodeTime gives a fraction of a day, so the sum is the date plus its time of day.
TDateTime At(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, msec);
}

// The values of one play-log row, in the order the export hands them over.
// The texts that get the locale's upper case hold no lower-case i, whose
// capital depends on the locale of the process running the tests.
struct TRow {
  UnicodeString Sndmeld, Sender;
  TDateTime Start;
  int32_t Item;
  double Played;
  UnicodeString Artist, Title;
  double ItemDuration;
  UnicodeString Composer, LabelCode, Label, Isrc;
};

// Passes every field as a separate argument; AppendRow passes the same values through a
// TPlayLogRow.
UnicodeString FormatRow(const TRow& r) {
  return FormatPlayLogRecord(r.Sndmeld, r.Sender, r.Start, r.Item, r.Played, r.Artist, r.Title, r.ItemDuration,
                             r.Composer, r.LabelCode, r.Label, r.Isrc);
}

// The station codes go in as separate arguments, and the other values travel in a TPlayLogRow. The
// result must equal the earlier text followed by FormatRow's line.
void AppendRow(UnicodeString& out, const TRow& r) {
  TPlayLogRow row;
  row.Start = r.Start;
  row.Item = r.Item;
  row.PlayedDuration = r.Played;
  row.Artist = r.Artist;
  row.Title = r.Title;
  row.ItemDuration = r.ItemDuration;
  row.Composer = r.Composer;
  row.LabelCode = r.LabelCode;
  row.Label = r.Label;
  row.ISRC = r.Isrc;
  AppendPlayLogRecord(out, r.Sndmeld, r.Sender, row);
}

// A station code and a plain start at 10:00:00 for the cases about one field.
TRow Plain() { return {u"wdr", u"wdr2", At(2013, 9, 30, 10, 0, 0), 1, 0.0, u"", u"", 0.0, u"", u"", u"", u""}; }

// Played 185.4 s gives 3 min 05 s, and the end time is 10:15:00 + 185.4 s = 10:18:05.4, shown as
// 101805. The item duration of 241 s gives 004 and 01.
TRow Ordinary() {
  return {u"wdr",   u"1live", At(2013, 9, 30, 10, 15, 0), 4711,
          185.4,    u"Herbert Grönemeyer", u"Männer", 241.0,
          u"Herbert Grönemeyer", u"03127", u"Grönland Records", u"dea128400123"};
}

struct TLineCase {
  const char* Name;
  TRow Row;
  UnicodeString Expected;
};

// Blank runs in the expected lines: Sp(17) is the two 7-wide station codes plus three one-wide
// blank fields; Sp(142) is the 40-wide title, the 23-wide composer and 79 blank columns; Sp(85)
// covers the fields from 22 to the artist when label and artist are empty.
std::vector<TLineCase> LineCases() {
  std::vector<TLineCase> cases;
  const auto add = [&](const char* name, TRow row, UnicodeString expected) {
    cases.push_back({name, std::move(row), std::move(expected)});
  };
  TRow r;

  // Start 0.0 is the TDateTime epoch, so the date reads 30121899 and both times read 000000.
  add("every column NULL, station codes empty",
      {u"", u"", 0.0, 0, 0.0, u"", u"", 0.0, u"", u"", u"", u""},
      Sp(17) + u"30121899" u"0" + Sp(17) + u"000001" u"0000000" u"00" u"4" + Sp(142) + u"000" u"00" + Sp(85) +
          u"000000" u"000000");

  add("ordinary play with umlauts", Ordinary(),
      u"WDR" + Sp(4) + u"1LIVE" + Sp(5) + u"30092013" u"4711" + Sp(14) + u"000001" u"0000003" u"05" u"4" u"MÄNNER" +
          Sp(34) + u"HERBERT GRÖNEMEYER" + Sp(84) + u"004" u"01" + Sp(6) + u"03127" u"GRÖNLAND RECORDS" + Sp(23) +
          u"DEA128400123" u"HERBERT GRÖNEMEYER" + Sp(5) + u"101500" u"101805");

  // The composer fills its 23 columns exactly.
  add("ordinary play, composer as wide as its field",
      {u"ndr", u"n-joy", At(2014, 1, 1, 0, 0, 5), 815, 233.0, u"Nena", u"99 Luftballons", 233.9,
       u"Uwe Fahrenkrog-Petersen", u"00149", u"CBS", u"dec328300015"},
      u"NDR" + Sp(4) + u"N-JOY" + Sp(5) + u"01012014" u"815" + Sp(15) + u"000001" u"0000003" u"53" u"4"
          u"99 LUFTBALLONS" + Sp(26) + u"UWE FAHRENKROG-PETERSEN" + Sp(79) + u"003" u"53" + Sp(6) + u"00149" u"CBS" +
          Sp(36) + u"DEC328300015" u"NENA" + Sp(19) + u"000005" u"000358");

  // The artist is written in full, and no later field follows it in the line, so only the line's
  // length grows.
  r = Plain();
  r.Artist = u"Herbert v. Karajan & Orchester";  // 30 units in a 23-column field
  r.Title = u"Bolero";
  r.Played = r.ItemDuration = 185.0;
  add("artist longer than its field is written whole", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000003" u"05" u"4" u"BOLERO" +
          Sp(136) + u"003" u"05" + Sp(62) + u"HERBERT V. KARAJAN & ORCHESTER" u"100000" u"100305");

  // Far more text than an ordinary line holds.
  r = Plain();
  // 700 units each: the title is not cut and fills no padding, so only Sp(102) of composer and
  // blank columns follows it.
  r.Title = UnicodeString(700, u'q');
  r.Artist = UnicodeString(700, u'b');
  add("title and artist of 700 characters each are written whole", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000000" u"00" u"4" +
          UnicodeString(700, u'Q') + Sp(102) + u"000" u"00" + Sp(62) + UnicodeString(700, u'B') + u"100000" u"100000");

  // Eleven units with no padding: every later field moves four columns right.
  r = Plain();
  r.Sndmeld = u"wdr-koeln-1";
  r.Played = r.ItemDuration = 185.0;
  add("station code longer than seven shifts the line", r,
      u"WDR-KOELN-1" u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000003" u"05" u"4" + Sp(142) +
          u"003" u"05" + Sp(85) + u"100000" u"100305");

  // -90 s is -1 min -30 s, so both fields carry a sign; the end is 10:00:00 - 90 s = 09:58:30.
  r = Plain();
  r.Played = -90.0;
  r.ItemDuration = 185.0;
  add("negative played duration", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"-0000001" u"-30" u"4" + Sp(142) +
          u"003" u"05" + Sp(85) + u"100000" u"095830");

  // -0.5 s cuts to 0 whole seconds, so the duration fields show no sign, but the end 09:59:59.5
  // still lands in the previous second.
  r = Plain();
  r.Played = -0.5;
  add("half a second backwards: no minus sign, end before start", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000000" u"00" u"4" + Sp(142) +
          u"000" u"00" + Sp(85) + u"100000" u"095959");

  // 60000 s is 1000 min: the three-digit minutes field widens to four digits, and the line grows
  // by one unit.
  r = Plain();
  r.ItemDuration = 60000.0;
  add("item of 1000 minutes takes four digits", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000000" u"00" u"4" + Sp(142) +
          u"1000" u"00" + Sp(85) + u"100000" u"100000");

  // 179.9 s cuts to 2 min 59 s, and the end 10:02:59.9 is also cut to 100259.
  r = Plain();
  r.Played = r.ItemDuration = 179.9;
  add("fractional duration: fields cut, end time keeps the fraction", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000002" u"59" u"4" + Sp(142) +
          u"002" u"59" + Sp(85) + u"100000" u"100259");

  // 23:59 + 120 s is 00:01:00, but the date field keeps the start's day.
  r = Plain();
  r.Start = At(2013, 9, 30, 23, 59, 0);
  r.Played = r.ItemDuration = 120.0;
  add("end time past midnight, date of the start", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000002" u"00" u"4" + Sp(142) +
          u"002" u"00" + Sp(85) + u"235900" u"000100");

  // 86399999.6 ms rounds to 86400000 ms, so the start itself becomes midnight of 1 October in both
  // the date and the time.
  r = Plain();
  r.Start = EncodeDate(2013, 9, 30) + 86'399'999.6 / 86'400'000.0;  // 23:59:59.9996
  r.Played = r.ItemDuration = 180.0;
  add("start rounds to midnight of the next day", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"01102013" u"1" + Sp(17) + u"000001" u"0000003" u"00" u"4" + Sp(142) +
          u"003" u"00" + Sp(85) + u"000000" u"000300");

  // The station code changes only a-z (ü stays), while the title's ü becomes Ü. Four units plus
  // Sp(3) fill the 7-wide field.
  r = Plain();
  r.Sndmeld = r.Title = u"ab1ü";
  add("ASCII upper case for station codes, locale upper case for texts", r,
      u"AB1ü" + Sp(3) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000000" u"00" u"4" u"AB1Ü" +
          Sp(138) + u"000" u"00" + Sp(85) + u"100000" u"100000");

  // "-2147483648" is 11 units, and with Sp(7) it still fills the item's 18 columns.
  r = Plain();
  r.Item = std::numeric_limits<int32_t>::min();
  add("smallest 32-bit item number fits its field", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"-2147483648" + Sp(7) + u"000001" u"0000000" u"00" u"4" +
          Sp(142) + u"000" u"00" + Sp(85) + u"100000" u"100000");

  r = Plain();
  r.Item = -5;
  add("negative item number", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"-5" + Sp(16) + u"000001" u"0000000" u"00" u"4" + Sp(142) +
          u"000" u"00" + Sp(85) + u"100000" u"100000");

  // The end lands on half a millisecond before a full second; only the sum in
  // extended precision puts it on the right side (in doubles these give
  // 072419 and 214001).
  r = Plain();
  r.Start = At(2013, 9, 30, 7, 22, 2, 611);
  r.Played = r.ItemDuration = 136.3885;
  add("end time formed in extended precision (stays in the second)", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000002" u"16" u"4" + Sp(142) +
          u"002" u"16" + Sp(85) + u"072202" u"072418");
  r = Plain();
  r.Start = At(2013, 9, 30, 21, 34, 30, 167);
  r.Played = r.ItemDuration = 331.8325;
  add("end time formed in extended precision (next second)", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000005" u"31" u"4" + Sp(142) +
          u"005" u"31" + Sp(85) + u"213430" u"214002");

  // 2^63 s is 153722867280912930 min and 8 s, both shown with a minus sign; played 0 keeps the end
  // at the start.
  r = Plain();
  r.ItemDuration = -9223372036854775808.0;  // -2^63 s still has 64-bit whole seconds
  add("item duration of -2^63 seconds", r,
      u"WDR" + Sp(4) + u"WDR2" + Sp(6) + u"30092013" u"1" + Sp(17) + u"000001" u"0000000" u"00" u"4" + Sp(142) +
          u"-153722867280912930" u"-08" + Sp(85) + u"100000" u"100000");
  return cases;
}

}  // namespace

// Runs every case through both paths. The texts are compared as UTF-8 so that a failure prints
// readable text.
TEST(ReportLine, WholeLines) {
  for (const TLineCase& c : LineCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf16ToUtf8(FormatRow(c.Row)), Utf16ToUtf8(c.Expected));
    UnicodeString appended = u"earlier line\r\n";
    AppendRow(appended, c.Row);
    EXPECT_EQ(Utf16ToUtf8(appended), Utf16ToUtf8(u"earlier line\r\n" + c.Expected));
  }
}

// The table must tile columns 1 to 303 with no gap or overlap, so nextColumn ends at 304. Each
// field's content is left-aligned and padded with blanks.
TEST(ReportLine, OrdinaryLineHas303CharactersInTheFieldColumns) {
  const UnicodeString line = FormatRow(Ordinary());
  ASSERT_EQ(line.size(), 303u);
  struct TField {
    int Number, FirstColumn, Width;
    const char16_t* Content;  // padded with blanks to the width
  };
  const TField fields[] = {
      {1, 1, 7, u"WDR"},          {2, 8, 7, u"1LIVE"},          {3, 15, 1, u""},
      {4, 16, 1, u""},            {5, 17, 1, u""},              {6, 18, 8, u"30092013"},
      {7, 26, 12, u"4711"},       {8, 38, 6, u""},              {9, 44, 6, u"000001"},
      {10, 50, 7, u"0000003"},    {11, 57, 2, u"05"},           {12, 59, 1, u"4"},
      {13, 60, 40, u"MÄNNER"},    {14, 100, 23, u"HERBERT GRÖNEMEYER"},
      {15, 123, 16, u""},         {16, 139, 16, u""},           {17, 155, 25, u""},
      {18, 180, 16, u""},         {19, 196, 6, u""},            {20, 202, 3, u"004"},
      {21, 205, 2, u"01"},        {22, 207, 1, u""},            {23, 208, 5, u""},
      {24, 213, 5, u"03127"},     {25, 218, 20, u"GRÖNLAND RECORDS"},
      {26, 238, 16, u""},         {27, 254, 1, u""},            {28, 255, 2, u""},
      {29, 257, 12, u"DEA128400123"},                           {30, 269, 23, u"HERBERT GRÖNEMEYER"},
      {31, 292, 6, u"101500"},    {32, 298, 6, u"101805"},
  };
  int nextColumn = 1;
  for (const TField& f : fields) {
    SCOPED_TRACE("field " + std::to_string(f.Number));
    EXPECT_EQ(f.FirstColumn, nextColumn);  // the fields tile the line
    nextColumn = f.FirstColumn + f.Width;
    const UnicodeString content(f.Content);
    const UnicodeString expected = content + Sp(f.Width - content.size());
    EXPECT_EQ(Utf16ToUtf8(line.substr(f.FirstColumn - 1, f.Width)), Utf16ToUtf8(expected));
  }
  EXPECT_EQ(nextColumn, 304);
}

// Two appends in a row put the lines one after the other with nothing in between.
TEST(ReportLine, AppendGivesTheSameTextAfterWhatIsThere) {
  UnicodeString out = u"earlier line\r\n";
  AppendRow(out, Ordinary());
  AppendRow(out, Plain());
  EXPECT_EQ(out, u"earlier line\r\n" + FormatRow(Ordinary()) + FormatRow(Plain()));
}

// Each case gives a value that cannot be counted in whole seconds or milliseconds. The call raises
// EInvalidOp with the standard message, and out keeps "kept". -2^63 itself still counts, as
// LineCases shows, but the next double below it does not.
TEST(ReportLine, UncountableDurationOrTimeRaisesAndMakesNoLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double twoTo63 = 9223372036854775808.0;
  struct TCase {
    const char* Name;
    TDateTime Start;
    double Played, ItemDuration;
  };
  const TDateTime start = Plain().Start;
  const TCase cases[] = {
      {"played NaN", start, nan, 0.0},
      {"played +inf", start, inf, 0.0},
      {"played -inf", start, -inf, 0.0},
      {"played 2^63 s", start, twoTo63, 0.0},
      // Whole seconds fit, but the end is too far off to count in milliseconds.
      {"played 1e16 s", start, 1e16, 0.0},
      {"item NaN", start, 0.0, nan},
      {"item +inf", start, 0.0, inf},
      {"item 2^63 s", start, 0.0, twoTo63},
      {"item below -2^63 s", start, 0.0, std::nextafter(-twoTo63, -inf)},
      {"start NaN", nan, 0.0, 0.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRow r = Ordinary();
    r.Start = c.Start;
    r.Played = c.Played;
    r.ItemDuration = c.ItemDuration;
    UnicodeString out = u"kept";
    try {
      AppendRow(out, r);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidOp& e) {
      EXPECT_EQ(e.Message(), u"Invalid floating point operation");
    }
    EXPECT_EQ(out, u"kept");
    EXPECT_THROW(FormatRow(r), EInvalidOp);
  }
}
