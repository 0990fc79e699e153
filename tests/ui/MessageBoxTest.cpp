// The real message boxes, as the user meets them, offscreen: the plain box
// and the error box show their text as plain text (a database's message may
// hold anything that looks like markup), the caption given, no icon or the
// error icon, and one OK button.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "QtMessageBoxes.h"
#include "UiTestSupport.h"

class MessageBoxTest : public QObject {
  Q_OBJECT

  // What the open box showed. Looked at while it is open, checked once it
  // has closed, so a failed check can never leave a modal box waiting.
  struct TSeen {
    bool Found = false;
    QString Caption, Text, LabelText;
    Qt::TextFormat Format = Qt::AutoText, LabelFormat = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    int ButtonCount = 0;
    bool Modal = false;
  };

  static TSeen ShowAndLook(const std::function<void()>& show) {
    TSeen seen;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.Found = true;
        seen.Caption = box->windowTitle();
        seen.Text = box->text();
        seen.Format = box->textFormat();
        seen.Icon = box->icon();
        seen.Buttons = box->standardButtons();
        seen.ButtonCount = int(box->buttons().size());
        seen.Modal = box->isModal();
        // The label the user reads.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
          seen.LabelText = label->text();
          seen.LabelFormat = label->textFormat();
        }
      }
      if (modal) modal->close();
    });
    show();
    return seen;
  }

 private slots:
  void boxesShowPlainTextWithCaptionIconAndOneButton_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("icon");
    QTest::newRow("plain box") << false << int(QMessageBox::NoIcon);
    QTest::newRow("error box") << true << int(QMessageBox::Critical);
  }
  void boxesShowPlainTextWithCaptionIconAndOneButton() {
    QFETCH(bool, error);
    QFETCH(int, icon);
    // A database's message with angle brackets and an ampersand.
    const UnicodeString text = u"ERROR:  column \"<b>fett</b>\" does not exist & <i>nie</i>\nZeile zwei";
    TQtMessageBoxes boxes;
    const TSeen seen = ShowAndLook([&] {
      if (error)
        boxes.ShowError(u"Tramovix", text);
      else
        boxes.ShowMessage(u"Tramovix", text);
    });
    QVERIFY2(seen.Found, "no message box was open");
    QCOMPARE(seen.Caption, QStringLiteral("Tramovix"));
    QCOMPARE(seen.Format, Qt::PlainText);
    QCOMPARE(seen.Text, ToQString(text));
    QCOMPARE(seen.LabelFormat, Qt::PlainText);
    QCOMPARE(seen.LabelText, ToQString(text));
    QCOMPARE(int(seen.Icon), icon);
    QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.ButtonCount, 1);
    QVERIFY(seen.Modal);
  }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
