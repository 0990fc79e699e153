#include "QtMessageBoxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "Controls.h"
#include "ReportView.h"

namespace {

void ShowBox(QMessageBox::Icon icon, const UnicodeString& caption, const UnicodeString& text) {
  // No parent: the box is application-modal and centred on the screen.
  QMessageBox box(icon, ToQString(caption), ToQString(text), QMessageBox::Ok);
  // Texts come from databases and users; never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void TQtMessageBoxes::ShowMessage(const UnicodeString& Caption, const UnicodeString& Text) {
  ShowBox(QMessageBox::NoIcon, Caption, Text);
}

void TQtMessageBoxes::ShowError(const UnicodeString& Caption, const UnicodeString& Text) {
  ShowBox(QMessageBox::Critical, Caption, Text);
}

void TQtMessageBoxes::ShowReport(const UnicodeString& Caption, const TStringList& Report) {
  // A message box lays out its whole text as one label, which takes minutes
  // and outgrows the screen for a year of plays; a text widget would still
  // copy the whole report. The view draws only the rows it shows, straight
  // from the report, scrolls, and lets the user select and copy.
  QDialog box;
  box.setWindowTitle(ToQString(Caption));
  box.setModal(true);
  auto* layout = new QVBoxLayout(&box);
  auto* view = new TReportView(Report, &box);
  // The report is a fixed-width layout: columns only line up in a fixed font.
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons);

  // Sized to the text: as wide as its longest line and as tall as its lines,
  // up to a limit below the screen's size; beyond it the view scrolls. The
  // box is centred on the screen as it is shown, like every other box.
  const QSize text = view->WholeTextSize();
  int viewWidth = text.width(), viewHeight = text.height();
  const QMargins around = layout->contentsMargins();
  const int chromeWidth = around.left() + around.right();
  const int chromeHeight = around.top() + around.bottom() + layout->spacing() + buttons->sizeHint().height();
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
  const int maxWidth = screen.width() * 9 / 10, maxHeight = screen.height() * 9 / 10;
  const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  // A scroll bar in one direction takes room from the other.
  const bool scrollsAcross = viewWidth + chromeWidth > maxWidth;
  const bool scrollsDown = viewHeight + chromeHeight > maxHeight;
  if (scrollsAcross) viewHeight += scrollBar;
  if (scrollsDown) viewWidth += scrollBar;
  box.resize(std::min(viewWidth + chromeWidth, maxWidth), std::min(viewHeight + chromeHeight, maxHeight));
  // Keys scroll and select from the start; Enter and Escape still close.
  view->setFocus();
  box.exec();
}
