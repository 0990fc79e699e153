#include "QtMessageBoxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "Controls.h"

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
  // and outgrows the screen for a year of plays. A read-only plain-text view
  // lays out only what is visible, scrolls, and lets the user select and copy.
  QDialog box;
  box.setWindowTitle(ToQString(Caption));
  box.setModal(true);
  auto* layout = new QVBoxLayout(&box);
  auto* view = new QPlainTextEdit(&box);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setUndoRedoEnabled(false);
  // The report is a fixed-width layout: columns only line up in a fixed font.
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QString text = ToQString(Report.Text());
  // The view ends every line itself; CR LF would show as an empty last line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(u'\n')) text.chop(1);
  view->setPlainText(text);
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons);

  // As wide as a report line and as tall as the text, never beyond the screen.
  const QFontMetrics metrics(view->font());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
  const int lines = static_cast<int>(std::min<qsizetype>(text.count(u'\n') + 1, 60));
  const int width = std::min(metrics.horizontalAdvance(QLatin1Char('0')) * 305 + 60, screen.width() * 9 / 10);
  const int height = std::min(metrics.lineSpacing() * lines + 100, screen.height() * 9 / 10);
  box.resize(std::max(width, 320), std::max(height, 140));
  box.move(screen.center() - box.rect().center());
  box.exec();
}
