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

namespace {

// What the open box showed, looked at while it is open and checked once it
// has closed, so that a failed check can never leave a modal box waiting.
struct TSeenBox {
  bool Found = false;
  QRect Frame;
  qreal LineHeight = 0, CharWidth = 0;
  // A scroll bar is shown and has a range to scroll.
  bool ScrollsAcross = false, ScrollsDown = false;
};

TSeenBox ShowAndLook(const TStringList& report, const QString& screenshot = QString()) {
  TSeenBox seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* view = box ? box->findChild<QPlainTextEdit*>() : nullptr;
    if (view) {
      // Let the box settle: scroll bars show and hide a moment later.
      QTest::qWait(20);
      seen.Found = true;
      seen.Frame = box->frameGeometry();
      const QFontMetricsF metrics(view->font());
      seen.LineHeight = metrics.lineSpacing();
      seen.CharWidth = metrics.horizontalAdvance(QLatin1Char('0'));
      const auto scrolls = [](const QScrollBar* bar) { return bar->isVisible() && bar->maximum() > 0; };
      seen.ScrollsAcross = scrolls(view->horizontalScrollBar());
      seen.ScrollsDown = scrolls(view->verticalScrollBar());
      if (!screenshot.isEmpty()) {
        const QString out = QCoreApplication::applicationDirPath() + "/../screenshots";
        QDir().mkpath(out);
        box->grab().save(out + "/" + screenshot);
      }
    }
    if (box) box->accept();
  });
  TQtMessageBoxes().ShowReport(u"Tramovix", report);
  return seen;
}

}  // namespace

class ReportBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void boxFitsTheReportAndStaysCentred_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("width");  // characters per line
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("empty") << 0 << 0 << "report-empty.png";
    QTest::newRow("one short line") << 1 << 40 << "report-short.png";
    QTest::newRow("one report line") << 1 << 320 << "";
    QTest::newRow("10,000 report lines") << 10000 << 320 << "";
  }

  void boxFitsTheReportAndStaysCentred() {
    QFETCH(int, lines);
    QFETCH(int, width);
    QFETCH(QString, screenshot);
    TStringList report;
    for (int i = 0; i < lines; ++i) report.Add(UnicodeString(width, u'0' + i % 10));
    const TSeenBox seen = ShowAndLook(report, screenshot);
    QVERIFY(seen.Found);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the screen, within a pixel or two of rounding.
    const QPoint offCentre = seen.Frame.center() - screen.center();
    QVERIFY2(std::abs(offCentre.x()) <= 2 && std::abs(offCentre.y()) <= 2,
             qPrintable(QStringLiteral("%1,%2 from the centre").arg(offCentre.x()).arg(offCentre.y())));
    // Never beyond a limit below the screen's size.
    QVERIFY(seen.Frame.width() < screen.width() * 19 / 20 && seen.Frame.height() < screen.height() * 19 / 20);
    const int textWidth = qCeil(width * seen.CharWidth), textHeight = qCeil(std::max(lines, 1) * seen.LineHeight);
    // Where the text fits, the box shows it whole and is no bigger than the
    // text with the box's margins, its button row and its frame; a small
    // report gives a small box.
    const bool fitsAcross = textWidth + 100 < screen.width() * 9 / 10;
    const bool fitsDown = textHeight + 100 < screen.height() * 9 / 10;
    QCOMPARE(seen.ScrollsAcross, !fitsAcross);
    QCOMPARE(seen.ScrollsDown, !fitsDown);
    if (fitsAcross) QVERIFY2(seen.Frame.width() <= std::max(textWidth, 200) + 80, qPrintable(QString::number(seen.Frame.width())));
    if (fitsDown) QVERIFY2(seen.Frame.height() <= textHeight + 130, qPrintable(QString::number(seen.Frame.height())));
    // A report too large for the limit takes all of it.
    if (!fitsAcross) QVERIFY(seen.Frame.width() >= screen.width() * 9 / 10);
    if (!fitsDown) QVERIFY(seen.Frame.height() >= screen.height() * 9 / 10);
  }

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
