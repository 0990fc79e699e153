#pragma once
// Widgets of the window with the behaviour the export tool relies on, and the
// conversions between the system's text and dates and the toolkit's.

#include <QDateEdit>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QString>

#include "DateUtils.h"
#include "SysUtils.h"

inline QString ToQString(const UnicodeString& s) { return QString::fromStdU16String(s); }
inline UnicodeString FromQString(const QString& s) { return s.toStdU16String(); }

// The program's icon (16, 24, 32, 48 and 256 pixels).
QIcon TramovixIcon();

// The window's font is Tahoma at 8 points (11 pixels at 96 dots per inch);
// every position and size of the window is measured for it. Debian's
// fonts-wine carries a free Tahoma made to the same metrics, in a directory
// that fontconfig does not search.
inline const QString WindowFontFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
constexpr int WindowFontPixelSize = 11;
// The font loaded from FontFile, in the family the file names, at the
// window's size. Without a readable font in that file, the system font at
// the same size.
QFont WindowFont(const QString& FontFile);

// A single-line edit box whose MaxLength bounds only what the user types:
// text set by the program stays whole, also when it is longer, and the user
// can shorten such a text but not make it longer.
class TEdit : public QLineEdit {
 public:
  explicit TEdit(QWidget* Parent = nullptr);

  int MaxLength() const noexcept { return fMaxLength; }
  // 0: no limit.
  void SetMaxLength(int Value) noexcept { fMaxLength = Value; }

  UnicodeString Text() const { return FromQString(text()); }
  void SetText(const UnicodeString& Value) { setText(ToQString(Value)); }

 protected:
  bool event(QEvent* e) override;

 private:
  int fMaxLength = 0;
};

// A date picker with a drop-down calendar, shown in the user's long date
// format. Like the platform's picker it holds a whole TDateTime but shows and
// edits only the date: the time of day stays as it was.
//
// Values set by the program never emit dateChanged; only the user's changes
// do, so a handler bound to dateChanged sees the user's changes alone.
//
// The date changes only by intent: by the drop-down calendar, by typing, or
// by the arrow keys Up and Down on a part of the date. A click outside the
// drop-down button or a turn of the mouse wheel changes nothing. The picker
// is one stop in the window's tab order; Left and Right move between the
// parts of the date.
class TDateTimePicker : public QDateEdit {
 public:
  explicit TDateTimePicker(QWidget* Parent = nullptr);

  // The width at which every date shows whole, in the picker's font, locale
  // and format; it never cuts the longest day and month names.
  int WidthForEveryDate() const;

  // The shown day with the time of day held.
  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);
  // Replaces the day by the whole-day part of Value; the time stays.
  void SetDate(TDateTime Value);

 protected:
  bool focusNextPrevChild(bool Next) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void ShowDay(TDateTime Value);
  double fTimeOfDay = 0;  // fraction of a day, >= 0
};
