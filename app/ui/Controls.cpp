#include "Controls.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

QIcon TramovixIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 256})
    icon.addFile(QStringLiteral(":/icons/tramovix-%1.png").arg(size), QSize(size, size));
  return icon;
}

QFont WindowFont(const QString& FontFile) {
  // The toolkit keeps a loaded font file until the process ends and would
  // register it again on every load: load each file once.
  static QHash<QString, QString> loadedFamilies;
  auto loaded = loadedFamilies.constFind(FontFile);
  if (loaded == loadedFamilies.constEnd()) {
    const int id = QFontDatabase::addApplicationFont(FontFile);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty()) loaded = loadedFamilies.insert(FontFile, families.first());
  }
  QFont font = loaded != loadedFamilies.constEnd() ? QFont(*loaded)
                                                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(WindowFontPixelSize);
  return font;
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

// A line edit keeps this many pixels between its edge and its text, on
// either side.
constexpr int kLineEditTextMargin = 2;

}  // namespace

TDateTimePicker::TDateTimePicker(QWidget* Parent) : QDateEdit(Parent) {
  setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  setCalendarPopup(true);
  // The step areas of a spin box lie where a date picker has none (the
  // lowest and highest pixel rows): without them a click there is only a
  // click. The drop-down button and the arrow keys stay.
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  // The wheel changes nothing here, so it takes no focus either.
  setFocusPolicy(Qt::StrongFocus);
  // No earliest date of our own: the toolkit's earliest is 1 January 100.
  setMinimumDate(QDate(100, 1, 1));
  setMaximumDate(QDate(9999, 12, 31));
  if (QCalendarWidget* calendar = calendarWidget()) calendar->setFont(font());
}

int TDateTimePicker::WidthForEveryDate() const {
  // Every day of a leap year: each month on each weekday, each day number.
  const QFontMetrics metrics(font());
  const QLocale shownIn = locale();
  const QString format = displayFormat();
  int longest = 0;
  for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1))
    longest = std::max(longest, metrics.horizontalAdvance(shownIn.toString(day, format)));
  // The line edit shows its text unscrolled while it has room for the text,
  // the cursor and the glyphs that reach past their advance.
  const int textArea =
      longest + 1 + std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
  // The frame and the drop-down button take the rest, as the style lays
  // them out.
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  return textArea + 2 * kLineEditTextMargin + (option.rect.width() - field.width());
}

bool TDateTimePicker::focusNextPrevChild(bool Next) {
  // Tab leaves the picker at once instead of walking its parts.
  return QWidget::focusNextPrevChild(Next);
}

void TDateTimePicker::keyPressEvent(QKeyEvent* e) {
  const bool left = e->key() == Qt::Key_Left, right = e->key() == Qt::Key_Right;
  if ((left || right) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // To the next or previous part of the date, selected, round the end.
    const int count = sectionCount();
    if (count > 0) {
      setCurrentSectionIndex((currentSectionIndex() + (right ? 1 : count - 1)) % count);
      setSelectedSection(currentSection());
    }
    e->accept();
    return;
  }
  QDateEdit::keyPressEvent(e);
}

void TDateTimePicker::wheelEvent(QWheelEvent* e) { e->ignore(); }

void TDateTimePicker::changeEvent(QEvent* e) {
  QDateEdit::changeEvent(e);
  // The drop-down calendar is a window of its own and takes no font from
  // the picker by itself.
  if (e->type() == QEvent::FontChange)
    if (QCalendarWidget* calendar = calendarWidget()) calendar->setFont(font());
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
