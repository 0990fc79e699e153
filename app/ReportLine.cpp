#include "ReportLine.h"

#include <iterator>
#include <string_view>

#include "Format.h"
#include "UpperCase.h"

namespace {

constexpr std::u16string_view kLayout =
    u"%-7s%-7s%-1s%-1s%-1s%-8s%-12s%-6s%.6d%.7d%.2d%.1d%-40s%-23s%-16s%-16s%-25s%-16s%-6s%.3d%.2d%-1s%-5s%-5s"
    u"%-20s%-16s%-1s%-2s%-12s%-23s%-6s%-6s";
static_assert(kLayout.size() == 139);

// Seconds to days, held in extended precision so that the end time is formed
// the way the platform forms it.
constexpr long double kDaysPerSecond = 1.0L / 86400.0L;

// The double cut toward zero to 64 bits. Every double in [-2^63, 2^63) has
// whole seconds that fit; anything else, NaN included, is the platform's
// floating-point error.
int64_t Trunc64(double x) {
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) throw EInvalidOp();
  return static_cast<int64_t>(x);
}

struct TMinSec {
  int64_t Minutes;
  int64_t Seconds;  // takes the sign of the whole seconds
};

TMinSec SplitDuration(double seconds) {
  const int64_t whole = Trunc64(seconds);
  return {whole / 60, whole % 60};
}

// Decimal digits of v, at least minDigits of them, a minus sign in front of a
// negative number. Returns the end of what was written.
char16_t* PutDecimal(char16_t* p, int64_t v, int minDigits) {
  char16_t digits[20];
  char16_t* const end = digits + 20;
  char16_t* d = end;
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--d = static_cast<char16_t>(u'0' + m % 10);
    m /= 10;
  } while (m);
  if (v < 0) *p++ = u'-';
  for (int k = static_cast<int>(end - d); k < minDigits; ++k) *p++ = u'0';
  while (d < end) *p++ = *d++;
  return p;
}

char16_t* PutTwoDigits(char16_t* p, int v) {
  *p++ = static_cast<char16_t>(u'0' + v / 10);
  *p++ = static_cast<char16_t>(u'0' + v % 10);
  return p;
}

// "ddmmyyyy"
std::u16string_view PutDate(char16_t (&buf)[32], const TDateTimeParts& t) {
  char16_t* p = PutTwoDigits(buf, t.Day);
  p = PutTwoDigits(p, t.Month);
  p = PutDecimal(p, t.Year, 4);
  return {buf, static_cast<size_t>(p - buf)};
}

// "hhnnss": the milliseconds are dropped.
std::u16string_view PutTime(char16_t (&buf)[6], const TDateTimeParts& t) {
  char16_t* p = PutTwoDigits(buf, t.Hour);
  p = PutTwoDigits(p, t.Minute);
  PutTwoDigits(p, t.Second);
  return {buf, 6};
}

}  // namespace

void AppendPlayLogRecord(UnicodeString& out, const UnicodeString& sndmeld, const UnicodeString& sender,
                         const TPlayLogRow& row) {
  // out is touched by the last step only, so a failure before it leaves out
  // as it was.
  const TDateTimeParts startParts = DecodeDateTime(row.Start);
  const double end = static_cast<double>(static_cast<long double>(row.Start) +
                                         static_cast<long double>(row.PlayedDuration) * kDaysPerSecond);
  const TDateTimeParts endParts = DecodeDateTime(end);
  const TMinSec played = SplitDuration(row.PlayedDuration);
  const TMinSec itemLength = SplitDuration(row.ItemDuration);

  // The upper-cased texts, side by side in one buffer of this call. The
  // texts of an ordinary line fit the one on the stack, so that a line costs
  // no allocation. The first two get the ASCII upper case, the other six the
  // locale's.
  const UnicodeString* const texts[8] = {&sndmeld,       &sender,     &row.Title, &row.Composer,
                                         &row.LabelCode, &row.Label,  &row.ISRC,  &row.Artist};
  size_t total = 0;
  for (const UnicodeString* s : texts) total += s->size();
  char16_t onStack[1024];
  UnicodeString onHeap;
  char16_t* p = onStack;
  if (total > std::size(onStack)) {
    onHeap.resize(total);
    p = onHeap.data();
  }
  std::u16string_view upper[8];
  const TLocaleCase* locale = nullptr;
  for (int k = 0; k < 8; ++k) {
    const std::u16string_view text = *texts[k];
    if (k < 2) {
      UpperCaseTo(text, p);
    } else if (!text.empty()) {
      // The user's locale is looked up only when a text needs it.
      if (!locale) locale = &TLocaleCase::User();
      locale->UpperCaseTo(text, p);
    }
    upper[k] = {p, text.size()};
    p += text.size();
  }
  const std::u16string_view uSndmeld = upper[0], uSender = upper[1], uTitle = upper[2], uComposer = upper[3],
                            uLabelCode = upper[4], uLabel = upper[5], uIsrc = upper[6], uArtist = upper[7];

  char16_t dateBuf[32], itemBuf[32], startBuf[6], endBuf[6];
  const std::u16string_view date = PutDate(dateBuf, startParts);
  const std::u16string_view itemText(itemBuf, static_cast<size_t>(PutDecimal(itemBuf, row.Item, 1) - itemBuf));
  const std::u16string_view startTime = PutTime(startBuf, startParts);
  const std::u16string_view endTime = PutTime(endBuf, endParts);
  const std::u16string_view blank;

  const TFormatArg args[32] = {
      uSndmeld, uSender, blank,  blank,  blank, date,  itemText, blank, int32_t{1}, played.Minutes, played.Seconds,
      int32_t{4}, uTitle, uComposer, blank, blank, blank, blank, blank, itemLength.Minutes, itemLength.Seconds,
      blank, blank, uLabelCode, uLabel, blank, blank, blank, uIsrc, uArtist, startTime, endTime};
  // The layout is parsed once, not for every line.
  static const TCompiledFormat layout(kLayout);
  layout.Append(out, args);
}

UnicodeString FormatPlayLogRecord(const UnicodeString& sndmeld, const UnicodeString& sender, TDateTime start,
                                  int32_t item, double playedDuration, const UnicodeString& artist,
                                  const UnicodeString& title, double itemDuration, const UnicodeString& composer,
                                  const UnicodeString& labelCode, const UnicodeString& label,
                                  const UnicodeString& isrc) {
  const TPlayLogRow row{start, item, playedDuration, artist, title, itemDuration, composer, labelCode, label, isrc};
  UnicodeString line;
  line.reserve(303);
  AppendPlayLogRecord(line, sndmeld, sender, row);
  return line;
}
