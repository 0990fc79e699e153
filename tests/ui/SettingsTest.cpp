// The settings file through the window: read once when the window is
// created, written once when it is destroyed, beside the program file.

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#include "Main.h"
#include "UiTestSupport.h"

class SettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> fDir;  // stands for the program's directory
  std::unique_ptr<TApplication> fApp;
  TRecordingBoxes fBoxes;

  QString IniPath() const { return fDir->path() + "/TRAMOVIX.ini"; }

  void StartApplication(const QString& exeName) {
    fApp = std::make_unique<TApplication>(FromQString(exeName));
    fApp->SetMessageBoxes(&fBoxes);
  }

 private slots:
  void init() {
    fDir = std::make_unique<QTemporaryDir>();
    QVERIFY(fDir->isValid());
    fBoxes.Boxes.clear();
    StartApplication(fDir->path() + "/TRAMOVIX");
  }
  void cleanup() {
    fApp.reset();
    fDir.reset();
  }

  void firstStartWithoutFileCreatesItOnClose() {
    auto form = std::make_unique<TMainForm>();
    QVERIFY(form->edConnectionString->text().isEmpty());
    QVERIFY(form->edSNDMELD->text().isEmpty());
    QVERIFY(form->edSENDER->text().isEmpty());
    QVERIFY(!QFile::exists(IniPath()));  // reading creates nothing
    form.reset();
    QVERIFY(fBoxes.Boxes.empty());
    QCOMPARE(ReadBytes(IniPath()),
             QByteArray("[Database]\r\nConnectionString=\r\n[Parameters]\r\nSNDMELD=\r\nSENDER=\r\n"));
    // It may come to hold a password: owner only.
    QCOMPARE(FileMode(IniPath()), 0600u);
  }

  void valuesComeBackAndOtherContentIsKept() {
    WriteBytes(IniPath(),
               "; Einstellungen\r\n[Database]\r\nConnectionString=DriverID=SQLite;Database=/srv/\xC3\xA4.db\r\n"
               "[Parameters]\r\nSNDMELD=ABCDEFGHI\r\nSENDER=XY\r\nExtra=bleibt\r\n[Andere]\r\nK=V\r\n");
    QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    auto form = std::make_unique<TMainForm>();
    QCOMPARE(form->edConnectionString->text(), QString::fromUtf8("DriverID=SQLite;Database=/srv/ä.db"));
    // A 9-character code shows whole; the user can shorten it but not type past 7.
    QCOMPARE(form->edSNDMELD->text(), QStringLiteral("ABCDEFGHI"));
    form->edSNDMELD->end(false);
    QTest::keyClick(form->edSNDMELD, Qt::Key_Z);
    QCOMPARE(form->edSNDMELD->text(), QStringLiteral("ABCDEFGHI"));
    // The user empties the SENDER box.
    form->edSENDER->selectAll();
    QTest::keyClick(form->edSENDER, Qt::Key_Delete);
    form.reset();
    QVERIFY(fBoxes.Boxes.empty());
    QCOMPARE(ReadBytes(IniPath()),
             QByteArray("; Einstellungen\r\n[Database]\r\nConnectionString=DriverID=SQLite;Database=/srv/\xC3\xA4.db\r\n"
                        "[Parameters]\r\nSNDMELD=ABCDEFGHI\r\nSENDER=\r\nExtra=bleibt\r\n[Andere]\r\nK=V\r\n"));
    QCOMPARE(FileMode(IniPath()), 0640u);
  }

  void longConnectionStringIsWrittenWholeAndReadBackCut() {
    auto form = std::make_unique<TMainForm>();
    const QString typed = QString(2999, QLatin1Char('x')) + QLatin1Char('Y');
    QTest::keyClicks(form->edConnectionString, typed);
    QCOMPARE(form->edConnectionString->text(), typed);
    form.reset();
    QVERIFY(ReadBytes(IniPath()).contains("ConnectionString=" + typed.toLatin1() + "\r\n"));
    form = std::make_unique<TMainForm>();
    QCOMPARE(form->edConnectionString->text(), typed.left(2047));
  }

  void fileBesideTheProgramNotInTheCurrentDirectory() {
    QTemporaryDir other;
    WriteBytes(other.path() + "/TRAMOVIX.ini", "[Parameters]\r\nSNDMELD=FALSCH\r\n");
    WriteBytes(IniPath(), "[Parameters]\r\nSNDMELD=RICHTIG\r\n");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(other.path()));
    auto form = std::make_unique<TMainForm>();
    QCOMPARE(form->edSNDMELD->text(), QStringLiteral("RICHTIG"));
    form->edSNDMELD->setText("NEU");
    form.reset();
    QDir::setCurrent(previous);
    QCOMPARE(ReadBytes(other.path() + "/TRAMOVIX.ini"), QByteArray("[Parameters]\r\nSNDMELD=FALSCH\r\n"));
    QVERIFY(ReadBytes(IniPath()).contains("SNDMELD=NEU\r\n"));
  }

  void renamedProgramKeepsTheFileNameButNotTheTitle() {
    StartApplication(fDir->path() + "/My.Export.exe");
    QCOMPARE(ToQString(fApp->Title()), QStringLiteral("My"));
    WriteBytes(IniPath(), "[Parameters]\r\nSENDER=S1\r\n");
    auto form = std::make_unique<TMainForm>();
    QCOMPARE(form->edSENDER->text(), QStringLiteral("S1"));
  }

  void unwritableDirectoryShowsOneErrorAndEndsNormally() {
    // Root may write anywhere it has mode bits for; a directory below a
    // regular file cannot be created by anyone.
    WriteBytes(fDir->path() + "/file", "");
    const QString ini = fDir->path() + "/file/TRAMOVIX.ini";
    StartApplication(fDir->path() + "/file/TRAMOVIX");
    fApp->CreateForm(MainForm);
    QVERIFY(MainForm);
    QTimer::singleShot(0, MainForm, [] { MainForm->close(); });
    QCOMPARE(fApp->Run(), 0);
    QCOMPARE(int(fBoxes.Boxes.size()), 1);
    QVERIFY(fBoxes.Boxes[0].Error);
    QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
    QCOMPARE(fBoxes.Boxes[0].Text, "Unable to write to " + ini + ".");
    QVERIFY(!QFile::exists(ini));
  }

  void readOnlyFileShowsOneErrorAndStaysAsItWas() {
    // The file's own mode stops the write. Root may write any file, so as
    // root the program end runs with the effective user 'nobody', who may
    // read the file but not write it.
    const QByteArray before = "[Database]\r\nConnectionString=alt\r\n[Parameters]\r\nSNDMELD=A\r\nSENDER=B\r\n";
    WriteBytes(IniPath(), before);
    QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(fDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && !nobody) QSKIP("no user 'nobody' to act as");
    auto form = std::make_unique<TMainForm>();
    form->edConnectionString->setText("neu");
    form->edSENDER->setText("C");
    if (geteuid() == 0) QVERIFY(seteuid(nobody->pw_uid) == 0);
    form.reset();
    if (getuid() == 0) QVERIFY(seteuid(0) == 0);
    QCOMPARE(int(fBoxes.Boxes.size()), 1);
    QCOMPARE(fBoxes.Boxes[0].Text, "Unable to write to " + IniPath() + ".");
    QCOMPARE(ReadBytes(IniPath()), before);
    QCOMPARE(QDir(fDir->path()).entryList(QDir::Files), QStringList{"TRAMOVIX.ini"});
  }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
