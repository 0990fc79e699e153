// Renders the window offscreen to PNG files under <build>/screenshots, one
// per page, for people to look at.

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Main.h"
#include "UiTestSupport.h"

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void renderBothPages() {
    QTemporaryDir dir;
    WriteBytes(dir.path() + "/TRAMOVIX.ini",
               "[Database]\r\nConnectionString=DriverID=SQLite;Database=/srv/orvella/playout.db;OpenMode=ReadOnly\r\n"
               "[Parameters]\r\nSNDMELD=RDXMELD\r\nSENDER=RDX1\r\n");
    TApplication app(FromQString(dir.path() + "/TRAMOVIX"));
    TRecordingBoxes boxes;
    app.SetMessageBoxes(&boxes);
    auto form = std::make_unique<TMainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    const QString out = QCoreApplication::applicationDirPath() + "/../screenshots";
    QVERIFY(QDir().mkpath(out));
    const QImage period = form->grab().toImage();
    QCOMPARE(period.size(), QSize(546, 334));
    QVERIFY(period.save(out + "/main.png"));
    form->pcMain->setCurrentWidget(form->tsParameter);
    QVERIFY(form->grab().save(out + "/parameter.png"));
    form->resize(700, 420);
    QVERIFY(form->grab().save(out + "/parameter-enlarged.png"));
    QVERIFY(form->windowIcon().pixmap(256).save(out + "/icon-256.png"));
    qInfo("screenshots in %s", qPrintable(QDir(out).canonicalPath()));
    form.reset();
    QVERIFY(boxes.Boxes.empty());
  }
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
