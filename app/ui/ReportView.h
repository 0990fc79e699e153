#pragma once
// A read-only view of a report list for the report box. A year of plays is a
// million lines: copying them into the toolkit's text types takes longer
// than the export and several times its memory. The view reads from the
// list only the lines it draws (and, when the user copies, the lines
// selected), so it is ready at once whatever the report's size.
//
// The list must outlive the view and stay unchanged while the view shows it.
//
// One report line is one row. The report's own characters are shown as they
// are (UTF-16); control characters inside a line, such as a line break held
// by a value, are shown as their visible symbols (U+2400 block) so that the
// row stays one row; copying gives the characters themselves.
//
// The user scrolls with the bars, the wheel and the keys (arrows, Page Up and
// Page Down, Home and End, with Ctrl to the first and last line), selects
// with the mouse (drag, Shift+click, double-click for a word) or everything
// with Ctrl+A, and copies with Ctrl+C or the context menu ("Kopieren",
// "Alles auswählen"). Copied lines are joined with LF.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>
#include <QString>
#include <compare>
#include <cstddef>
#include <memory>
#include <unordered_map>

#include "Classes.h"

class QTextLayout;

class TReportView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // A place between two characters: the line (0-based) and the UTF-16 units
  // before it within that line.
  struct TPosition {
    size_t Line = 0;
    size_t Column = 0;
    auto operator<=>(const TPosition&) const = default;
  };

  explicit TReportView(const TStringList& Report, QWidget* Parent = nullptr);
  ~TReportView() override;

  // Blank pixels around the text inside the frame.
  static constexpr int TextMargin = 4;
  // The size that shows the whole report without scrolling, frame included:
  // as wide as the longest line in the font's digit width, as tall as the
  // report's lines (at least one row).
  QSize WholeTextSize() const;

  // The line shown in the top row.
  size_t FirstVisibleLine() const;
  // Rows that the viewport shows whole.
  size_t VisibleRows() const;


  // Selection from Anchor to Cursor, in either order.
  void Select(TPosition Anchor, TPosition Cursor);
  void SelectAll();
  // A selection was made that copying can take: a non-empty range, or
  // everything (even of an empty report).
  bool HasSelection() const noexcept;
  // The selected characters, lines joined with LF; empty without a
  // selection. The lines are read from the report as asked for.
  QString SelectedText() const;
  // Puts SelectedText() on the clipboard; without a selection the clipboard
  // stays as it was.
  void Copy() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // The line's characters; empty when the report cannot give it.
  QString LineText(size_t Line) const;
  // The laid-out row of a line, made when first drawn and kept while the
  // line is near the rows shown.
  QTextLayout& Layout(size_t Line);
  void DropFarLayouts();
  void FontChanged();
  void UpdateScrollBars();
  // Left edge of the text in viewport pixels.
  qreal TextLeft() const;
  TPosition EndOfLine(size_t Line) const;
  // The place under a point of the viewport, the nearest one for a point
  // beyond the text.
  TPosition PositionAt(QPoint ViewportPoint);
  // Word around a place, for the double-click.
  std::pair<TPosition, TPosition> WordAt(TPosition Place) const;

  const TStringList& fReport;
  qreal fLineHeight = 0;
  qreal fAscent = 0;
  qreal fCharWidth = 0;
  // Widest row drawn so far: a line of wide characters (CJK, emoji) may be
  // wider than its length in the digit width.
  qreal fWidestSeen = 0;
  std::unordered_map<size_t, std::unique_ptr<QTextLayout>> fLayouts;

  TPosition fAnchor, fCursor;
  bool fAllSelected = false;
  bool fSelecting = false;
};
