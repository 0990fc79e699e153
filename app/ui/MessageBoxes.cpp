#include "MessageBoxes.h"

#include <QMessageBox>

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
