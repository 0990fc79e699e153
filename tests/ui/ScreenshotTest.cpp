// Renders the window offscreen to PNG files under <build>/screenshots for
// people to look at: each page, the enlarged window, an open calendar, and
// the period page in the fallback font.

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Main.h"
#include "UiTestSupport.h"

class ScreenshotTest : public QObject {
  Q_OBJECT

  QTemporaryDir fDir;
  // Created in initTestCase once the settings file exists, and destroyed in cleanupTestCase after
  // the box check.
  std::unique_ptr<TApplication> fApp;
  // Every box the program shows during the renders lands here, and cleanupTestCase fails if there
  // is any.
  TRecordingBoxes fBoxes;
  QString fOut;

  // The wait for exposure makes grab() paint a laid-out window; if it times out, only a warning is
  // given and the picture is still taken.
  std::unique_ptr<TMainForm> NewForm(const QString& fontFile = WindowFontFile) {
    auto form = std::make_unique<TMainForm>(nullptr, fontFile);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
    return form;
  }

 private slots:
  void initTestCase() {
    QVERIFY(fDir.isValid());
    // Written before any window exists, so each window's boxes show these values rather than empty
    // ones.
    WriteBytes(fDir.path() + "/TRAMOVIX.ini",
               "[Database]\r\nConnectionString=DriverID=SQLite;Database=/srv/orvella/playout.db;OpenMode=ReadOnly\r\n"
               "[Parameters]\r\nSNDMELD=RDXMELD\r\nSENDER=RDX1\r\n");
    fApp = std::make_unique<TApplication>(FromQString(fDir.path() + "/TRAMOVIX"));
    fApp->SetMessageBoxes(&fBoxes);
    // As a German station's staff see it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // One level above the test program's directory, so repeated runs overwrite the same files.
    fOut = QCoreApplication::applicationDirPath() + "/../screenshots";
    QVERIFY(QDir().mkpath(fOut));
    qInfo("screenshots in %s", qPrintable(QDir(fOut).canonicalPath()));
  }

  void cleanupTestCase() {
    QVERIFY(fBoxes.Boxes.empty());
    fApp.reset();
  }

  void renderBothPages() {
    auto form = NewForm();
    const QImage period = form->grab().toImage();
    // Pins the default window size: a layout change fails here instead of quietly giving a
    // different picture.
    QCOMPARE(period.size(), QSize(546, 334));
    QVERIFY(period.save(fOut + "/main.png"));
    form->pcMain->setCurrentWidget(form->tsParameter);
    QVERIFY(form->grab().save(fOut + "/parameter.png"));
    // Shows how the parameter page stretches beyond its default size.
    form->resize(700, 420);
    QVERIFY(form->grab().save(fOut + "/parameter-enlarged.png"));
    QVERIFY(form->windowIcon().pixmap(256).save(fOut + "/icon-256.png"));
  }

  void renderOpenCalendar() {
    auto form = NewForm();
    TDateTimePicker* picker = form->dtpFirstDay;
    QStyleOptionComboBox option;
    option.initFrom(picker);
    // The arrow rectangle is asked for as for an editable combo box, and the click at its centre
    // is what opens the popup.
    option.editable = true;
    const QRect button =
        picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker);
    QTest::mouseClick(picker, Qt::LeftButton, {}, button.center());
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup && popup->findChild<QCalendarWidget*>());
    // The window with the calendar over it, where the screen shows them.
    const QRect window(form->mapToGlobal(QPoint(0, 0)), form->size());
    const QRect calendar(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    // Both rectangles are in screen coordinates, so their union frames the two. For a window at
    // (100,100) and a calendar at (120,300) sized 200x180, both starts at (100,100), and the
    // calendar is drawn at (20,200).
    const QRect both = window.united(calendar);
    QImage image(both.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.drawPixmap(window.topLeft() - both.topLeft(), form->grab());
      painter.drawPixmap(calendar.topLeft() - both.topLeft(), popup->grab());
    }
    QVERIFY(image.save(fOut + "/calendar.png"));
    // Closed so that no active popup is left for the next test.
    popup->close();
  }

  void renderFallbackFont() {
    // The file does not exist, so the window has to fall back to another font.
    auto form = NewForm(fDir.path() + "/no-such-font.ttf");
    QVERIFY(form->grab().save(fOut + "/main-fallback-font.png"));
  }
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
