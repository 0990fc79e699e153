// The program start: whatever the command line holds, the toolkit receives
// the program name alone, so no argument changes the window. The application
// object exists once per process, so this file has its own main, which builds
// it from a command line full of the toolkit's options.

#include <QApplication>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "UiTestSupport.h"

namespace {

// Each of these would change the window if it reached the toolkit.
const std::vector<std::string> kCommandLine = {
    "/opt/tramovix/TRAMOVIX", "-reverse",       "-title",           "Fremder Titel", "-style",
    "windows",                "-stylesheet",    "/nonexistent.qss", "-qwindowgeometry", "100x100+5+5",
    "-platform",              "minimal",        "--reverse",        "-session",      "x",
    "-widgetcount"};

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void theToolkitReceivesOnlyTheProgramName() {
    QCOMPARE(QCoreApplication::arguments(), QStringList{"/opt/tramovix/TRAMOVIX"});
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QVERIFY(!QApplication::isRightToLeft());
    // The platform the test runner chose, not "-platform minimal".
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QVERIFY(QApplication::style()->name().compare(QStringLiteral("windows"), Qt::CaseInsensitive) != 0);
    QVERIFY(qApp->styleSheet().isEmpty());
  }

  void theWindowKeepsItsDesign() {
    QTemporaryDir dir;
    TApplication application(FromQString(dir.path() + "/TRAMOVIX"));
    TRecordingBoxes boxes;
    application.SetMessageBoxes(&boxes);
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("TRAMOVIX-Export für OrvellaDB"));
    QCOMPARE(form.size(), QSize(546, 334));
    QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    // Left to right: the labels on the left, the list to their right.
    QVERIFY(form.cbPeriod->mapTo(&form, QPoint(0, 0)).x() > form.Label1->mapTo(&form, QPoint(0, 0)).x());
    QVERIFY(boxes.Boxes.empty());
  }
};

int main(int argc, char* argv[]) {
  std::vector<std::string> storage = kCommandLine;
  std::vector<char*> commandLine;
  for (std::string& argument : storage) commandLine.push_back(argument.data());
  commandLine.push_back(nullptr);
  const auto application = CreateQtApplication(static_cast<int>(storage.size()), commandLine.data());
  CommandLineTest test;
  // The test runner's own options are the real command line.
  return QTest::qExec(&test, argc, argv);
}

#include "CommandLineTest.moc"
