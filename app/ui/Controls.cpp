#include "Controls.h"

#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>
#include <cmath>
#include <limits>

QIcon TramovixIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 256})
    icon.addFile(QStringLiteral(":/icons/tramovix-%1.png").arg(size), QSize(size, size));
  return icon;
}

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent) {
  // The toolkit's own limit would cut texts set by the program; lift it.
  QLineEdit::setMaxLength(std::numeric_limits<int>::max());
}

bool TEdit::event(QEvent* e) {
  switch (e->type()) {
    // Every way the user can put text in: keys (also paste and undo
    // shortcuts), input methods, drops, middle-click paste, context menu.
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
      break;
    default:
      return QLineEdit::event(e);
  }
  if (fMaxLength <= 0) return QLineEdit::event(e);

  const QString before = text();
  const int cursor = cursorPosition();
  const int selStart = selectionStart();
  const int selLength = selectedText().size();
  QPointer<TEdit> self(this);
  const bool result = QLineEdit::event(e);
  if (!self) return result;
  const QString after = text();
  if (after.size() <= fMaxLength || after.size() <= before.size()) return result;

  // The edit replaced the middle of the old text by the middle of the new
  // one. Keep as much of the insertion as fits under the limit, like typing
  // or pasting into a box that is nearly full; nothing when it is full.
  qsizetype prefix = 0;
  while (prefix < before.size() && before[prefix] == after[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < before.size() - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  const qsizetype kept = prefix + suffix;
  qsizetype room = fMaxLength - kept;
  if (room > 0 && after[prefix + room - 1].isHighSurrogate()) --room;
  if (room <= 0) {
    setText(before);
    if (selStart >= 0)
      setSelection(selStart, selLength);
    else
      setCursorPosition(cursor);
  } else {
    setText(before.left(prefix) + after.mid(prefix, room) + before.right(suffix));
    setCursorPosition(static_cast<int>(prefix + room));
  }
  return result;
}

namespace {

// Julian day number of 30 December 1899, day 0 of TDateTime.
constexpr qint64 kJulianDayOfZero = 2415019;

QDate DayOf(TDateTime value) { return QDate::fromJulianDay(kJulianDayOfZero + static_cast<qint64>(std::trunc(value))); }

}  // namespace

TDateTimePicker::TDateTimePicker(QWidget* Parent) : QDateEdit(Parent) {
  setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  setCalendarPopup(true);
  // No earliest date of our own: the toolkit's earliest is 1 January 100.
  setMinimumDate(QDate(100, 1, 1));
  setMaximumDate(QDate(9999, 12, 31));
}

TDateTime TDateTimePicker::DateTime() const {
  const qint64 days = date().toJulianDay() - kJulianDayOfZero;
  // Before day 0 the time of day counts forwards from a day that counts back.
  return days >= 0 ? static_cast<double>(days) + fTimeOfDay : static_cast<double>(days) - fTimeOfDay;
}

void TDateTimePicker::SetDateTime(TDateTime Value) {
  fTimeOfDay = std::fabs(Value - std::trunc(Value));
  ShowDay(Value);
}

void TDateTimePicker::SetDate(TDateTime Value) { ShowDay(Value); }

void TDateTimePicker::ShowDay(TDateTime Value) {
  const QSignalBlocker quiet(this);
  setDate(DayOf(Value));
}
