// The real report box: a year of plays must stay usable, so the box keeps to
// the screen, scrolls, and lets the user select and copy the text.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "QtMessageBoxes.h"
#include "UiTestSupport.h"

class ReportBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void longReportScrollsInsideTheScreen() {
    TStringList report;
    for (int i = 0; i < 20000; ++i) report.Add(u"Zeile " + IntToStr(i) + UnicodeString(290, u'x') + u" Ä");
    // Looked at while the box is open; checked once it has closed, so a
    // failed check can never leave a modal box waiting.
    struct {
      bool Found = false;
      QString Caption;
      QSize Frame;
      bool ReadOnly = false, Selectable = false, Scrolls = false;
      int Blocks = 0;
      QString First, Last, Copied;
    } seen;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      auto* view = box ? box->findChild<QPlainTextEdit*>() : nullptr;
      if (view) {
        seen.Found = true;
        seen.Caption = box->windowTitle();
        seen.Frame = box->frameGeometry().size();
        seen.ReadOnly = view->isReadOnly();
        seen.Selectable = view->textInteractionFlags() & Qt::TextSelectableByMouse;
        seen.Scrolls = view->verticalScrollBar()->maximum() > 0;
        seen.Blocks = view->document()->blockCount();
        seen.First = view->document()->firstBlock().text();
        seen.Last = view->document()->lastBlock().text();
        // Select all and copy, as a user would.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        seen.Copied = QApplication::clipboard()->text();
        const QString out = QCoreApplication::applicationDirPath() + "/../screenshots";
        QDir().mkpath(out);
        box->grab().save(out + "/report.png");
      }
      if (box) box->accept();
    });
    TQtMessageBoxes().ShowReport(u"Tramovix", report);

    QVERIFY(seen.Found);
    QCOMPARE(seen.Caption, QStringLiteral("Tramovix"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(seen.Frame.width() <= screen.width() && seen.Frame.height() <= screen.height());
    QVERIFY(seen.ReadOnly);
    QVERIFY(seen.Selectable);
    QVERIFY(seen.Scrolls);
    QCOMPARE(seen.Blocks, 20000);
    QVERIFY(seen.First.startsWith(QStringLiteral("Zeile 0xx")));
    QVERIFY(seen.Last.endsWith(QStringLiteral("x Ä")));
    QVERIFY(seen.Copied.startsWith(QStringLiteral("Zeile 0xx")));
  }
};

QTEST_MAIN(ReportBoxTest)
#include "ReportBoxTest.moc"
