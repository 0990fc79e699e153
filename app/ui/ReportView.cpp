/*
 * Shows a report held as a TStringList in a scroll area without copying it into a text widget.
 * Each painted row is read from the report, laid out once as a single unwrapped QTextLayout, and
 * cached by line number; scrolling drops layouts far from the view so the cache stays small. The
 * vertical bar counts lines and the horizontal bar counts pixels. Its range starts from the
 * longest line's length times the width of a digit and widens when a laid-out row turns out wider.
 * A selection is a pair of anchor and cursor positions (line, column) that the mouse and keys set,
 * that paintEvent highlights, and that Copy turns back into text from the report's own lines.
 */
#include "ReportView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace {

// A row is never wrapped: its line is laid out on a line this wide.
constexpr qreal kUnboundedWidth = 16e6;

// Scroll bar values are ints; a count above INT_MAX becomes INT_MAX instead of wrapping to a
// negative value.
int ToInt(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX)); }

// Bounded long before int ends, whatever the counts.
int Extent(size_t count, qreal unit, int add) {
  // The count times the unit, rounded up, plus the fixed part, capped at a million pixels; e.g.
  // 120 characters of 7.5 pixels plus 9 gives 909.
  return static_cast<int>(std::min<qreal>(std::ceil(static_cast<qreal>(count) * unit) + add, 1e6));
}

// The characters as drawn: control characters by their visible symbols, so
// that a value's line break neither breaks the row nor disappears. One unit
// for one unit, so places in the drawn row are places in the line.
void ShowControls(QString& text) {
  // Each UTF-16 unit is replaced in place, so the length stays the same and a column found in the
  // drawn row is also a column of the report line; e.g. 0x0A becomes 0x2400 + 0x0A = 0x240A, while
  // a tab is left as it is.
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\t')
      c = QChar(static_cast<char16_t>(0x2400 + u));
    else if (u == 0x7F)
      c = QChar(0x2421);
    else if (u == 0x2028)  // line separator
      c = QChar(0x21B5);
    else if (u == 0x2029)  // paragraph separator
      c = QChar(0x00B6);
  }
}

}  // namespace

// Keyboard focus is needed for the keys that select, copy and scroll. FontChanged runs here so
// that the line height and the character width exist before any size or paint uses them.
TReportView::TReportView(const TStringList& Report, QWidget* Parent) : QAbstractScrollArea(Parent), fReport(Report) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // The vertical value is therefore the index of the top line, which FirstVisibleLine reads
  // directly.
  verticalScrollBar()->setSingleStep(1);  // the vertical bar counts lines
  FontChanged();
}

TReportView::~TReportView() = default;

// Measured from MaxLineLength times the digit width, not from laid-out rows, so no row is laid out
// for it; an empty report still counts as one line high.
QSize TReportView::WholeTextSize() const {
  const int around = 2 * TextMargin + 2 * frameWidth();
  // One pixel more in width, as a text view keeps for its cursor.
  return {Extent(fReport.MaxLineLength(), fCharWidth, around + 1),
          Extent(std::max<size_t>(fReport.Count(), 1), fLineHeight, around)};
}

size_t TReportView::FirstVisibleLine() const { return static_cast<size_t>(verticalScrollBar()->value()); }

size_t TReportView::VisibleRows() const {
  // Whole rows below the top margin, and at least one so that page steps and the layout window
  // never become zero. The 1e-6 keeps a quotient such as 19.9999999 from losing a row; e.g. a
  // height of 304 with a margin of 4 and 15-pixel lines gives 20.
  const qreal rows = (viewport()->height() - TextMargin) / fLineHeight;
  return rows < 1 ? 1 : static_cast<size_t>(std::floor(rows + 1e-6));
}

// The x coordinate of a row's start in the viewport, moved left by the horizontal scroll in
// pixels.
qreal TReportView::TextLeft() const { return TextMargin - horizontalScrollBar()->value(); }

// A line that GetLine fails to give comes back empty, so painting and hit-testing go on past it.
QString TReportView::LineText(size_t Line) const {
  UnicodeString line;
  try {
    fReport.GetLine(Line, line);
  } catch (const std::exception&) {
    return {};
  }
  return QString::fromStdU16String(line);
}

// Only the first request for a line builds its layout; later paints and clicks reuse the cached
// one until it is dropped or the font changes.
QTextLayout& TReportView::Layout(size_t Line) {
  if (auto found = fLayouts.find(Line); found != fLayouts.end()) return *found->second;
  QString text = LineText(Line);
  ShowControls(text);
  auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  // The report is laid out left to right, whatever script a field holds.
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine row = layout->createLine();
  if (row.isValid()) {
    row.setLineWidth(kUnboundedWidth);
    row.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  // fWidestSeen holds the widest row laid out so far. The value before is the width the bars were
  // last given, so the bars change only when this row is wider than both estimates.
  if (row.isValid() && row.naturalTextWidth() > fWidestSeen) {
    const qreal before = std::max(fWidestSeen, static_cast<qreal>(fReport.MaxLineLength()) * fCharWidth);
    fWidestSeen = row.naturalTextWidth();
    // Wider than the bar allows for: let it reach this row's end, once the
    // drawing under way is done.
    if (fWidestSeen > before) QMetaObject::invokeMethod(this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
  }
  // The line was not in the cache, so emplace inserts it and the reference points into the map's
  // own entry.
  return *fLayouts.emplace(Line, std::move(layout)).first->second;
}

void TReportView::DropFarLayouts() {
  const size_t rows = VisibleRows() + 1;
  if (fLayouts.size() <= 4 * rows + 16) return;
  const size_t first = FirstVisibleLine();
  const size_t from = first > rows ? first - rows : 0, to = first + 2 * rows;
  for (auto it = fLayouts.begin(); it != fLayouts.end();) {
    if (it->first < from || it->first > to)
      it = fLayouts.erase(it);
    else
      ++it;
  }
}

// The line height is at least 1 because VisibleRows and PositionAt divide by it. The cache is
// cleared because each layout holds the old font, and one horizontal step is two digit widths.
void TReportView::FontChanged() {
  const QFontMetricsF metrics(font());
  fLineHeight = std::max<qreal>(metrics.lineSpacing(), 1);
  fAscent = metrics.ascent();
  fCharWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  fLayouts.clear();
  fWidestSeen = 0;
  horizontalScrollBar()->setSingleStep(std::max(1, qCeil(2 * fCharWidth)));
  UpdateScrollBars();
  viewport()->update();
}

// Vertical range: the top line can go up to count − rows, so the last line ends at the bottom;
// e.g. 1000 lines and 20 rows give 0 to 980. The width is capped at INT_MAX / 2 so that adding the
// margins cannot overflow.
void TReportView::UpdateScrollBars() {
  const size_t count = fReport.Count(), rows = VisibleRows();
  const qreal textWidth = std::max(fWidestSeen, static_cast<qreal>(fReport.MaxLineLength()) * fCharWidth);
  const int width = static_cast<int>(std::min<qreal>(std::ceil(textWidth) + 2 * TextMargin + 1, INT_MAX / 2));
  const qreal height = std::ceil(static_cast<qreal>(count) * fLineHeight) + 2 * TextMargin;
  // Measured against the viewport with the bars it shows now, a text that
  // fits without them would keep them for good.
  const QSize most = maximumViewportSize();
  const bool fits = width <= most.width() && height <= most.height();
  QScrollBar* down = verticalScrollBar();
  down->setRange(0, fits ? 0 : ToInt(count > rows ? count - rows : 0));
  down->setPageStep(ToInt(rows));
  QScrollBar* across = horizontalScrollBar();
  across->setRange(0, fits ? 0 : std::max(0, width - viewport()->width()));
  across->setPageStep(std::max(1, viewport()->width()));
}

void TReportView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

// The deltas are ignored: paintEvent reads the bar values itself, so repainting the viewport is
// all that scrolling needs.
void TReportView::scrollContentsBy(int, int) {
  DropFarLayouts();
  viewport()->update();
}

void TReportView::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) FontChanged();
}

void TReportView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const size_t count = fReport.Count();
  const size_t first = FirstVisibleLine();
  const qreal left = TextLeft();
  const int height = viewport()->height();
  const bool selected = HasSelection();
  // std::minmax orders the two positions by line and then by column, so a selection dragged
  // upwards paints like one dragged downwards.
  const auto [from, to] = std::minmax(fAnchor, fCursor);
  const QBrush highlight = palette().brush(QPalette::Highlight);
  const QBrush highlightedText = palette().brush(QPalette::HighlightedText);
  painter.setPen(palette().color(QPalette::Text));
  for (size_t line = first, row = 0; line < count; ++line, ++row) {
    const qreal top = TextMargin + static_cast<qreal>(row) * fLineHeight;
    if (top >= height) break;
    QTextLayout& layout = Layout(line);
    const QTextLine textLine = layout.lineAt(0);
    if (!textLine.isValid()) continue;
    QList<QTextLayout::FormatRange> marks;
    bool lineEndSelected = false;
    // Columns are clamped to the drawn text, because the anchor of a line may lie beyond the end
    // of a shorter line it was moved to.
    if (selected && line >= from.Line && line <= to.Line) {
      const size_t length = static_cast<size_t>(layout.text().size());
      const size_t start = line == from.Line ? std::min(from.Column, length) : 0;
      const size_t end = line == to.Line ? std::min(to.Column, length) : length;
      if (end > start) {
        QTextLayout::FormatRange mark;
        mark.start = static_cast<int>(start);
        mark.length = static_cast<int>(end - start);
        mark.format.setBackground(highlight);
        mark.format.setForeground(highlightedText);
        marks.append(mark);
      }
      // A selection that goes on past this line gets a half-character mark after the text, so that
      // a selected empty line still shows.
      lineEndSelected = line < to.Line;
    }
    // Every row on the same baseline, also where a fallback font for other
    // scripts is taller than the view's font.
    layout.draw(&painter, QPointF(left, top + fAscent - textLine.ascent()), marks);
    if (lineEndSelected)
      painter.fillRect(QRectF(left + textLine.naturalTextWidth(), top, fCharWidth / 2, fLineHeight), highlight);
  }
}

TReportView::TPosition TReportView::EndOfLine(size_t Line) const {
  return {Line, static_cast<size_t>(LineText(Line).size())};
}

TReportView::TPosition TReportView::PositionAt(QPoint ViewportPoint) {
  const size_t count = fReport.Count();
  if (count == 0) return {};
  const auto line = static_cast<long long>(FirstVisibleLine()) +
                    static_cast<long long>(std::floor((ViewportPoint.y() - TextMargin) / fLineHeight));
  if (line < 0) return {};
  if (static_cast<size_t>(line) >= count) return EndOfLine(count - 1);
  const QTextLine row = Layout(static_cast<size_t>(line)).lineAt(0);
  const int column = row.isValid() ? row.xToCursor(ViewportPoint.x() - TextLeft()) : 0;
  return {static_cast<size_t>(line), static_cast<size_t>(std::max(column, 0))};
}

// If the column is already at the start of a word, the word begins there; otherwise at the
// boundary before it. A −1 from the finder is taken as the line's start or end.
std::pair<TReportView::TPosition, TReportView::TPosition> TReportView::WordAt(TPosition Place) const {
  const QString text = LineText(Place.Line);
  const auto column = static_cast<qsizetype>(std::min<size_t>(Place.Column, text.size()));
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(column);
  qsizetype start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                        ? column
                        : finder.toPreviousBoundary();
  finder.setPosition(column);
  qsizetype end = finder.toNextBoundary();
  if (start < 0) start = 0;
  if (end < 0) end = text.size();
  return {{Place.Line, static_cast<size_t>(start)}, {Place.Line, static_cast<size_t>(end)}};
}

// Only SelectAll sets fAllSelected, so any other selection counts only while its anchor and cursor
// differ.
void TReportView::Select(TPosition Anchor, TPosition Cursor) {
  fAnchor = Anchor;
  fCursor = Cursor;
  fAllSelected = false;
  viewport()->update();
}

// fAllSelected keeps the selection active even when the report is empty and both ends are equal.
void TReportView::SelectAll() {
  const size_t count = fReport.Count();
  fAnchor = {};
  fCursor = count ? EndOfLine(count - 1) : TPosition{};
  fAllSelected = true;
  viewport()->update();
}

bool TReportView::HasSelection() const noexcept { return fAllSelected || fAnchor != fCursor; }

// Built from the report's raw lines, not the drawn ones, so copied text keeps its control
// characters; lines are joined by '\n' with none after the last. GetLine is not caught here; Copy
// catches its exceptions.
QString TReportView::SelectedText() const {
  QString text;
  if (!HasSelection()) return text;
  const auto [from, to] = std::minmax(fAnchor, fCursor);
  UnicodeString line;
  for (size_t i = from.Line; i <= to.Line && i < fReport.Count(); ++i) {
    fReport.GetLine(i, line);
    const size_t start = i == from.Line ? std::min(from.Column, line.size()) : 0;
    const size_t end = i == to.Line ? std::min(to.Column, line.size()) : line.size();
    if (end > start) text.append(QStringView(line.data() + start, static_cast<qsizetype>(end - start)));
    if (i != to.Line) text.append(u'\n');
  }
  return text;
}

void TReportView::Copy() const {
  if (!HasSelection()) return;
  // A line the report cannot give, or no memory for a whole year's text:
  // nothing is copied, and the clipboard keeps what it had.
  try {
    QApplication::clipboard()->setText(SelectedText());
  } catch (const std::exception&) {
  }
}

// Select all, copy, and Home and End are handled here and accepted; every other key goes to the
// scroll area.
void TReportView::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (e->matches(QKeySequence::Copy)) {
    Copy();
  } else if (e->key() == Qt::Key_Home || e->key() == Qt::Key_End) {
    // Home and End go to the left and right edge, with Ctrl to the first
    // and the last line.
    QScrollBar* bar = e->modifiers() & Qt::ControlModifier ? verticalScrollBar() : horizontalScrollBar();
    bar->triggerAction(e->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
  } else {
    // Arrows and pages scroll; anything else (Enter, Escape) is the box's.
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  e->accept();
}

void TReportView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  // With Shift the old anchor stays and only the cursor moves, which extends the selection.
  const TPosition place = PositionAt(e->position().toPoint());
  if (e->modifiers() & Qt::ShiftModifier)
    Select(fAnchor, place);
  else
    Select(place, place);
  fSelecting = true;
}

void TReportView::mouseMoveEvent(QMouseEvent* e) {
  if (!fSelecting || !(e->buttons() & Qt::LeftButton)) {
    QAbstractScrollArea::mouseMoveEvent(e);
    return;
  }
  // Dragged beyond an edge: the text scrolls under the mouse, a step for
  // every move.
  const QPoint at = e->position().toPoint();
  const QRect inside = viewport()->rect();
  if (at.y() < inside.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.y() > inside.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (at.x() < inside.left()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.x() > inside.right()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The scrolling happens first, so the position is taken from the new top line and the selection
  // follows the text that comes into view.
  Select(fAnchor, PositionAt(at));
}

void TReportView::mouseReleaseEvent(QMouseEvent* e) {
  // Ends the drag only for the left button, the one that started it.
  if (e->button() == Qt::LeftButton) fSelecting = false;
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void TReportView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || fReport.Count() == 0) {
    QAbstractScrollArea::mouseDoubleClickEvent(e);
    return;
  }
  const auto [start, end] = WordAt(PositionAt(e->position().toPoint()));
  Select(start, end);
  // Stops the drag, so the next move cannot shrink the word back to a single point.
  fSelecting = false;
}

void TReportView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("Kopieren"));
  // The shortcuts are shown in the menu as hints; the keys themselves work through keyPressEvent.
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  connect(copy, &QAction::triggered, this, [this] { Copy(); });
  QAction* all = menu.addAction(QStringLiteral("Alles auswählen"));
  all->setShortcut(QKeySequence::SelectAll);
  connect(all, &QAction::triggered, this, [this] { SelectAll(); });
  menu.exec(e->globalPos());
}
