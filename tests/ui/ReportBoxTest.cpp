// The real report box: a year of plays must stay usable, so the box keeps to
// the screen, scrolls, shows the lines scrolled to, and lets the user select
// and copy the report's exact characters.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "DateUtils.h"
#include "ExportRun.h"
#include "PlayoutDatabase.h"
#include "QtMessageBoxes.h"
#include "ReportLine.h"
#include "ReportView.h"
#include "SimpleSQLInterface.h"
#include "UiTestSupport.h"
#include "UserLocale.h"

namespace {

// Runs look while the real box shows report, then closes the box. Checks
// belong after the call, on what look gathered: a failed check can never
// leave a modal box waiting. False when no report box was open.
bool WhileOpen(const TStringList& report, const std::function<void(QDialog&, TReportView&)>& look) {
  bool found = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* view = box ? box->findChild<TReportView*>() : nullptr;
    if (view) {
      // Let the box settle: scroll bars show and hide a few events later,
      // and each change of one may bring a change of the other.
      const auto settled = [](const QScrollBar* bar) { return bar->isVisible() == (bar->maximum() > 0); };
      (void)QTest::qWaitFor([&] { return settled(view->horizontalScrollBar()) && settled(view->verticalScrollBar()); });
      QTest::qWait(20);
      found = true;
      look(*box, *view);
    }
    if (box) box->accept();
  });
  TQtMessageBoxes().ShowReport(u"Tramovix", report);
  return found;
}

void SaveScreenshot(QWidget& box, const QString& name) {
  const QString out = QCoreApplication::applicationDirPath() + "/../screenshots";
  QDir().mkpath(out);
  box.grab().save(out + "/" + name);
}

// Lines that show their own number in the picture: a block, then the
// number's 20 bits as blocks or blanks, then the number as text.
constexpr int kBits = 20;
UnicodeString CodedLine(int n) {
  UnicodeString line = u"\u2588";
  for (int b = 0; b < kBits; ++b) line += (n >> b) & 1 ? u'\u2588' : u' ';
  return line + u" Zeile " + IntToStr(n);
}

// The number drawn in a row of the view (0 is the top row), read back from
// the centres of its character cells; -1 for a row without a line.
int DrawnLine(const QImage& viewport, int row, qreal lineHeight, qreal charWidth) {
  const int y = qFloor(TReportView::TextMargin + (row + 0.5) * lineHeight);
  const auto inked = [&](int cell) {
    const int x = qFloor(TReportView::TextMargin + (cell + 0.5) * charWidth);
    return qGray(viewport.pixel(x, y)) < 128;
  };
  if (!inked(0)) return -1;
  int n = 0;
  for (int b = 0; b < kBits; ++b) n |= inked(1 + b) << b;
  return n;
}

void SendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, target->mapToGlobal(at), button, buttons, modifiers);
  QApplication::sendEvent(target, &e);
}

}  // namespace

class ReportBoxTest : public QObject {
  Q_OBJECT

  TStringList fMillion;

 private slots:
  void initTestCase() {
    for (int i = 0; i < 1000000; ++i) fMillion.Add(CodedLine(i));
  }

  void boxFitsTheReportAndStaysCentred_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("width");  // characters per line
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("empty") << 0 << 0 << "report-empty.png";
    QTest::newRow("one short line") << 1 << 40 << "report-short.png";
    QTest::newRow("one report line") << 1 << 320 << "";
    QTest::newRow("five short lines") << 5 << 30 << "";
    QTest::newRow("10,000 report lines") << 10000 << 320 << "";
  }

  void boxFitsTheReportAndStaysCentred() {
    QFETCH(int, lines);
    QFETCH(int, width);
    QFETCH(QString, screenshot);
    TStringList report;
    for (int i = 0; i < lines; ++i) report.Add(UnicodeString(width, u'0' + i % 10));
    struct {
      QRect Frame;
      QSize Viewport;
      qreal LineHeight = 0, CharWidth = 0;
      // A scroll bar is shown and has a range to scroll.
      bool ScrollsAcross = false, ScrollsDown = false;
    } seen;
    QVERIFY(WhileOpen(report, [&](QDialog& box, TReportView& view) {
      seen.Frame = box.frameGeometry();
      seen.Viewport = view.viewport()->size();
      const QFontMetricsF metrics(view.font());
      seen.LineHeight = metrics.lineSpacing();
      seen.CharWidth = metrics.horizontalAdvance(QLatin1Char('0'));
      const auto scrolls = [](const QScrollBar* bar) { return bar->isVisible() && bar->maximum() > 0; };
      seen.ScrollsAcross = scrolls(view.horizontalScrollBar());
      seen.ScrollsDown = scrolls(view.verticalScrollBar());
      if (!screenshot.isEmpty()) SaveScreenshot(box, screenshot);
    }));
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
    if (fitsAcross) QVERIFY2(seen.Viewport.width() >= textWidth, qPrintable(QString::number(seen.Viewport.width())));
    if (fitsDown) QVERIFY2(seen.Viewport.height() >= textHeight, qPrintable(QString::number(seen.Viewport.height())));
    if (fitsAcross) QVERIFY2(seen.Frame.width() <= std::max(textWidth, 200) + 80, qPrintable(QString::number(seen.Frame.width())));
    if (fitsDown) QVERIFY2(seen.Frame.height() <= textHeight + 130, qPrintable(QString::number(seen.Frame.height())));
    // A report too large for the limit takes all of it.
    if (!fitsAcross) QVERIFY(seen.Frame.width() >= screen.width() * 9 / 10);
    if (!fitsDown) QVERIFY(seen.Frame.height() >= screen.height() * 9 / 10);
  }

  void longReportScrollsInsideTheScreen() {
    TStringList report;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
      const UnicodeString line = u"Zeile " + IntToStr(i) + UnicodeString(290, u'x') + u" Ä";
      report.Add(line);
      expected += (i ? "\n" : "") + ToQString(line);
    }
    struct {
      QString Caption;
      QSize Frame;
      bool Focused = false, Scrolls = false;
      QString Copied;
    } seen;
    QVERIFY(WhileOpen(report, [&](QDialog& box, TReportView& view) {
      seen.Caption = box.windowTitle();
      seen.Frame = box.frameGeometry().size();
      seen.Focused = view.hasFocus();
      seen.Scrolls = view.verticalScrollBar()->isVisible() && view.verticalScrollBar()->maximum() > 0;
      // Select all and copy, as a user would.
      QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
      seen.Copied = QApplication::clipboard()->text();
      SaveScreenshot(box, "report.png");
    }));
    QCOMPARE(seen.Caption, QStringLiteral("Tramovix"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(seen.Frame.width() <= screen.width() && seen.Frame.height() <= screen.height());
    QVERIFY(seen.Focused);
    QVERIFY(seen.Scrolls);
    QVERIFY(seen.Copied == expected);
  }

  // A year of plays opens, and after every way of scrolling the rows show
  // the lines scrolled to, read back from the picture.
  void millionLinesShowTheLinesScrolledTo_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("top");  // the expected top line
    QTest::newRow("as opened") << "" << "0";
    QTest::newRow("scroll bar to the middle") << "bar 500000" << "500000";
    QTest::newRow("Down") << "Down" << "1";
    QTest::newRow("Page Down twice") << "PageDown PageDown" << "2 rows";
    QTest::newRow("wheel, one notch down") << "wheel" << "wheel lines";
    QTest::newRow("Ctrl+End") << "CtrlEnd" << "last rows";
    QTest::newRow("Ctrl+End, Page Up, Ctrl+Home") << "CtrlEnd PageUp CtrlHome" << "0";
    QTest::newRow("Ctrl+End, Up") << "CtrlEnd Up" << "last rows - 1";
  }

  void millionLinesShowTheLinesScrolledTo() {
    QFETCH(QString, how);
    QFETCH(QString, top);
    const int count = 1000000;
    int rows = 0, wheelLines = QApplication::wheelScrollLines();
    std::vector<int> drawn;
    QVERIFY(WhileOpen(fMillion, [&](QDialog&, TReportView& view) {
      const QFontMetricsF metrics(view.font());
      const qreal lineHeight = metrics.lineSpacing(), charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
      rows = qFloor((view.viewport()->height() - TReportView::TextMargin) / lineHeight);
      for (const QString& step : how.split(' ', Qt::SkipEmptyParts)) {
        if (step == "bar") continue;
        if (step.toInt() > 0) view.verticalScrollBar()->setValue(step.toInt());
        if (step == "Down") QTest::keyClick(&view, Qt::Key_Down);
        if (step == "Up") QTest::keyClick(&view, Qt::Key_Up);
        if (step == "PageDown") QTest::keyClick(&view, Qt::Key_PageDown);
        if (step == "PageUp") QTest::keyClick(&view, Qt::Key_PageUp);
        if (step == "CtrlEnd") QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        if (step == "CtrlHome") QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        if (step == "wheel") {
          const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
          QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
          QApplication::sendEvent(view.viewport(), &wheel);
        }
      }
      const QImage picture = view.viewport()->grab().toImage();
      // Every whole row, and the part-shown row below them where its middle
      // is inside the viewport.
      for (int row = 0; row <= rows && TReportView::TextMargin + (row + 0.5) * lineHeight < picture.height(); ++row)
        drawn.push_back(DrawnLine(picture, row, lineHeight, charWidth));
    }));
    QVERIFY(rows > 10);
    const int last = count - rows;
    const int expectedTop = top == "0"              ? 0
                            : top == "1"            ? 1
                            : top == "500000"       ? 500000
                            : top == "2 rows"       ? 2 * rows
                            : top == "wheel lines"  ? wheelLines
                            : top == "last rows"    ? last
                                                    : last - 1;
    QVERIFY(drawn.size() >= size_t(rows));
    for (size_t row = 0; row < drawn.size(); ++row) {
      const int line = expectedTop + int(row);
      QCOMPARE(drawn[row], line < count ? line : -1);
    }
  }

  // What the user selects, with the keyboard, the mouse or the context
  // menu, is what the clipboard gets: the report's own characters, lines
  // joined with LF.
  void selectionCopiesTheExactText_data() {
    QTest::addColumn<bool>("empty");  // the report has no lines
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("expected");
    const QString all = QStringLiteral(
        "Die \u00C4rzte \u2013 Schrei nach Liebe\n"
        "\u041C\u0443\u043C\u0438\u0439 \u0422\u0440\u043E\u043B\u043B\u044C \u00B7 \u0141\u00F3d\u017A \u20AC \u65E5\u672C\n"
        "ABCDEFGHIJ \U0001F3B5 \u0645\u0631\u062D\u0628\u0627\n"
        "\n"
        "Ende");
    const QString ownText = QStringLiteral("vom Nutzer kopiert");
    QTest::newRow("Ctrl+A, Ctrl+C") << false << "keys" << all;
    QTest::newRow("empty report, Ctrl+A, Ctrl+C") << true << "keys" << "";
    QTest::newRow("context menu: select all, copy") << false << "menu" << all;
    QTest::newRow("nothing selected: Ctrl+C keeps the clipboard") << false << "copy" << ownText;
    QTest::newRow("nothing selected: the menu cannot copy") << false << "menu copy" << ownText;
    const QString lines0To2 = QStringLiteral(
        "\u00C4rzte \u2013 Schrei nach Liebe\n"
        "\u041C\u0443\u043C\u0438\u0439 \u0422\u0440\u043E\u043B\u043B\u044C \u00B7 \u0141\u00F3d\u017A \u20AC \u65E5\u672C\n"
        "ABCD");
    QTest::newRow("drag down") << false << "drag 0:4 2:4" << lines0To2;
    QTest::newRow("drag up") << false << "drag 2:4 0:4" << lines0To2;
    QTest::newRow("click, Shift+click") << false << "shift 0:4 2:4" << lines0To2;
    QTest::newRow("drag beyond a line's end") << false << "drag 1:6 2:99"
                                              << QStringLiteral(
                                                     "\u0422\u0440\u043E\u043B\u043B\u044C \u00B7 \u0141\u00F3d\u017A \u20AC "
                                                     "\u65E5\u672C\nABCDEFGHIJ \U0001F3B5 \u0645\u0631\u062D\u0628\u0627");
    QTest::newRow("drag below the last line") << false << "drag 3:0 9:0" << "\nEnde";
    QTest::newRow("double-click a word") << false << "word 0:21" << "nach";
  }

  void selectionCopiesTheExactText() {
    QFETCH(bool, empty);
    QFETCH(QString, gesture);
    QFETCH(QString, expected);
    TStringList report;
    if (!empty) {
      report.Add(u"Die Ärzte – Schrei nach Liebe");
      report.Add(u"Мумий Тролль · Łódź € 日本");
      report.Add(u"ABCDEFGHIJ 🎵 مرحبا");
      report.Add(u"");
      report.Add(u"Ende");
    }
    QApplication::clipboard()->setText(QStringLiteral("vom Nutzer kopiert"));
    QString copied;
    bool menuCopyEnabled = true;
    QVERIFY(WhileOpen(report, [&](QDialog&, TReportView& view) {
      const QFontMetricsF metrics(view.font());
      QWidget* port = view.viewport();
      // Where a place "line:column" is, for the lines' leading characters,
      // all of which the fixed font holds; a column beyond the viewport's
      // width stands for the right edge, a line beyond the last is below the
      // viewport.
      const auto at = [&](const QString& place) {
        const QStringList parts = place.split(':');
        const qreal x = TReportView::TextMargin + parts[1].toInt() * metrics.horizontalAdvance(QLatin1Char('0'));
        const qreal y = TReportView::TextMargin + (parts[0].toInt() + 0.5) * metrics.lineSpacing();
        return QPointF(std::min<qreal>(x, port->width() - 2), y);
      };
      const QStringList steps = gesture.split(' ');
      const QString kind = steps[0];
      if (kind == "keys") {
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
      } else if (kind == "copy") {
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
      } else if (kind == "menu") {
        // The menu's entries chosen as the user would: by their texts.
        const auto choose = [&](const QString& text) {
          QTimer::singleShot(0, [&, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
              if (action->text() == QStringLiteral("Kopieren")) menuCopyEnabled = action->isEnabled();
              if (action->text() == text && action->isEnabled()) action->trigger();
            }
            menu->close();
          });
          const QPoint inside(port->width() / 2, 5);
          QContextMenuEvent e(QContextMenuEvent::Mouse, inside, port->mapToGlobal(inside));
          QApplication::sendEvent(port, &e);
        };
        if (steps.size() == 1) choose(QStringLiteral("Alles auswählen"));
        choose(QStringLiteral("Kopieren"));
      } else if (kind == "drag") {
        SendMouse(port, QEvent::MouseButtonPress, at(steps[1]), Qt::LeftButton);
        SendMouse(port, QEvent::MouseMove, (at(steps[1]) + at(steps[2])) / 2, Qt::LeftButton);
        SendMouse(port, QEvent::MouseMove, at(steps[2]), Qt::LeftButton);
        SendMouse(port, QEvent::MouseButtonRelease, at(steps[2]), Qt::NoButton);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
      } else if (kind == "shift") {
        SendMouse(port, QEvent::MouseButtonPress, at(steps[1]), Qt::LeftButton);
        SendMouse(port, QEvent::MouseButtonRelease, at(steps[1]), Qt::NoButton);
        SendMouse(port, QEvent::MouseButtonPress, at(steps[2]), Qt::LeftButton, Qt::ShiftModifier);
        SendMouse(port, QEvent::MouseButtonRelease, at(steps[2]), Qt::NoButton, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
      } else if (kind == "word") {
        // A double click as the toolkit delivers it: press, release, then
        // the double-click event and its release.
        const QPointF inWord = at(steps[1]) + QPointF(metrics.horizontalAdvance(QLatin1Char('0')) / 2, 0);
        SendMouse(port, QEvent::MouseButtonPress, inWord, Qt::LeftButton);
        SendMouse(port, QEvent::MouseButtonRelease, inWord, Qt::NoButton);
        SendMouse(port, QEvent::MouseButtonDblClick, inWord, Qt::LeftButton);
        SendMouse(port, QEvent::MouseButtonRelease, inWord, Qt::NoButton);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
      }
      copied = QApplication::clipboard()->text();
      if (QTest::currentDataTag() == QLatin1String("drag down")) SaveScreenshot(*port->window(), "report-selected.png");
    }));
    QCOMPARE(copied, expected);
    if (gesture == "menu copy") QVERIFY(!menuCopyEnabled);
  }

  // Through the export run: the box shows the report's characters, where
  // the file gets the code page's question marks and best fits, and the
  // file is there only once the box has been closed.
  void exportShowsTheCharactersNotTheCodePage() {
    const testsupport::TUserLocale western(testsupport::kWesternLocale);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const UnicodeString database = FromQString(dir.path() + "/playout.db");
    const std::string output = (dir.path() + "/output.txt").toStdString();
    InitializeDriverLinks();
    {
      const IPtr<ISQLConnection> connection = CreateSQLConnection(u"DriverID=SQLite;Database=" + database);
      const auto exec = [&](const UnicodeString& sql) { connection->PrepareStatement(sql)->ExecuteUpdatePrepared(); };
      for (const auto& table : testsupport::PlayoutSchema()) exec(table.Create);
      exec(u"INSERT INTO config VALUES ('schemaversion', '20')");
      exec(u"INSERT INTO items VALUES (1, 'Plain Artist', 'Plain Title', 200.0)");
      exec(u"INSERT INTO items VALUES (2, 'Мумий Тролль', 'Łódź € 日本 🎵', 180.0)");
      exec(u"INSERT INTO item_attributes VALUES (2, 'Komponist', 'Ελένη')");
      exec(u"INSERT INTO playlistlog VALUES (1, 1, '2025-03-10 08:15:30', 1, 185.0)");
      exec(u"INSERT INTO playlistlog VALUES (2, 1, '2025-03-10 08:20:00', 2, 120.0)");
    }
    TExportRequest request;
    request.ConnectionString = u"DriverID=SQLite;Database=" + database;
    request.SNDMELD = u"MDR1";
    request.SENDER = u"SEND1";
    const QString expected =
        ToQString(FormatPlayLogRecord(u"MDR1", u"SEND1", EncodeDate(2025, 3, 10) + EncodeTime(8, 15, 30, 0), 1, 185,
                                      u"Plain Artist", u"Plain Title", 200, u"", u"", u"", u"")) +
        "\n" +
        ToQString(FormatPlayLogRecord(u"MDR1", u"SEND1", EncodeDate(2025, 3, 10) + EncodeTime(8, 20, 0, 0), 2, 120,
                                      u"Мумий Тролль", u"Łódź € 日本 🎵", 180, u"Ελένη", u"", u"", u""));
    QString copied;
    bool fileWhileOpen = true;
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (auto* view = box ? box->findChild<TReportView*>() : nullptr) {
        found = true;
        fileWhileOpen = QFile::exists(QString::fromStdString(output));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->text();
      }
      if (box) box->accept();
    });
    TQtMessageBoxes boxes;
    RunExport(request, boxes, u"Tramovix", output);
    FinalizeDriverLinks();
    QVERIFY(found);
    QVERIFY(!fileWhileOpen);
    QVERIFY(copied.contains(QStringLiteral("МУМИЙ ТРОЛЛЬ")));
    QCOMPARE(copied, expected);
    QVERIFY(QFile::exists(QString::fromStdString(output)));
  }
};

QTEST_MAIN(ReportBoxTest)
#include "ReportBoxTest.moc"
