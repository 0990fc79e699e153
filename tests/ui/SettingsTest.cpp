// The settings file through the window: read once when the window is
// created, written once when it is destroyed, beside the program file.

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "CannotRun.h"
#include "Main.h"
#include "UiTestSupport.h"
#include "UiUserFiles.h"

using namespace std::string_literals;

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

  // The program's life as the program start runs it: the window created
  // (the settings read), shown by Run, used while open, closed by the
  // user, and the program end. Gives Run's exit code.
  int RunProgram(const std::function<void(TMainForm&)>& whileOpen) {
    fApp->CreateForm(MainForm);
    if (!MainForm) return -1;
    QTimer::singleShot(0, MainForm, [&] {
      whileOpen(*MainForm);
      MainForm->close();
    });
    return fApp->Run();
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
    // The file's own mode stops the write, although its directory would
    // take a new file. Root may write any file: as root the program end
    // runs as 'nobody', who owns both and may read the file but not write it.
    std::optional<userfiles::TUser> user;
    if (!userfiles::ActingUser(user)) TRAMOVIX_QCANNOT_RUN("no user 'nobody' to act as");
    userfiles::TTempDir dir;
    const std::string ini = dir / "TRAMOVIX.ini";
    const std::string before = "[Database]\r\nConnectionString=alt\r\n[Parameters]\r\nSNDMELD=A\r\nSENDER=B\r\n";
    userfiles::WriteBytes(ini, before);
    QVERIFY(userfiles::GiveTo(ini, user) && ::chmod(ini.c_str(), 0444) == 0);
    QVERIFY(userfiles::GiveTo(dir.Path(), user));
    const std::string failure = InChild(
        [&] {
          StartApplication(Q(dir / "TRAMOVIX"));
          auto form = std::make_unique<TMainForm>();
          QCOMPARE(form->edConnectionString->text(), QStringLiteral("alt"));
          form->edConnectionString->setText("neu");
          form->edSENDER->setText("C");
          form.reset();
          QCOMPARE(int(fBoxes.Boxes.size()), 1);
          QCOMPARE(fBoxes.Boxes[0].Text, "Unable to write to " + Q(ini) + ".");
        },
        user);
    QVERIFY2(failure.empty(), failure.c_str());
    QCOMPARE(userfiles::ReadBytes(ini), before);
    QCOMPARE(userfiles::Entries(dir.Path()), std::vector<std::string>{"TRAMOVIX.ini"});
  }

  // What stands in the settings file's place cannot stop the window: it
  // appears with empty boxes, and the program end reports the one failed
  // write and ends with 0. The thing itself is left as it was. In a child
  // whose alarm turns a hang into a failure.
  void nonRegularSettingsFileGivesEmptyBoxesAndOneErrorAtTheEnd() {
    const struct {
      const char* Name;
      std::function<bool(const std::string&)> Make;
      mode_t Type;
    } cases[] = {
        {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
        {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, S_IFLNK},
    };
    for (const auto& c : cases) {
      userfiles::TTempDir dir;
      const std::string ini = dir / "TRAMOVIX.ini";
      QVERIFY2(c.Make(ini), c.Name);
      // A reader holds a pipe open, so anything written into it would stay
      // there to be seen; a link is not opened.
      const int reader = c.Type == S_IFIFO ? ::open(ini.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
      const std::string failure = InChild(
          [&] {
            // Reading /dev/zero to its end would take all memory: this
            // child may take 1 GiB more, and may grow by 64 MiB at most.
            QVERIFY(userfiles::LimitFurtherMemory(size_t{1} << 30));
            const size_t peak = userfiles::ProcessMemory("VmHWM");
            StartApplication(Q(dir / "TRAMOVIX"));
            const int code = RunProgram([](TMainForm& form) {
              QVERIFY(form.isVisible());
              QVERIFY(form.edConnectionString->text().isEmpty());
              QVERIFY(form.edSNDMELD->text().isEmpty());
              QVERIFY(form.edSENDER->text().isEmpty());
              form.edSNDMELD->setText("NEU");
            });
            QCOMPARE(code, 0);
            QCOMPARE(int(fBoxes.Boxes.size()), 1);
            QVERIFY(fBoxes.Boxes[0].Error);
            QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
            QCOMPARE(fBoxes.Boxes[0].Text, "Unable to write to " + Q(ini) + ".");
            QVERIFY2(userfiles::ProcessMemory("VmHWM") - peak < (size_t{64} << 20), "memory grew");
          },
          std::nullopt, 20);
      QVERIFY2(failure.empty(), (c.Name + ": "s + failure).c_str());
      struct stat st {};
      QVERIFY(::lstat(ini.c_str(), &st) == 0);
      QCOMPARE(st.st_mode & S_IFMT, c.Type);
      if (reader >= 0) {
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t{0});  // nothing was written into the pipe
        ::close(reader);
      } else {
        char target[64] = {};
        QCOMPARE(::readlink(ini.c_str(), target, sizeof target - 1), ssize_t{9});
        QCOMPARE(QByteArray(target), QByteArray("/dev/zero"));
      }
      QCOMPARE(userfiles::Entries(dir.Path()), std::vector<std::string>{"TRAMOVIX.ini"});
    }
  }

  void unwritableDirectoryWithWritableFileIsWrittenInPlace() {
    // As 'nobody' (or, when not root, as oneself): the program's directory
    // is theirs but read-only to them, the settings file theirs and
    // writable. The values go into the file itself, without an error.
    std::optional<userfiles::TUser> user;
    if (!userfiles::ActingUser(user)) TRAMOVIX_QCANNOT_RUN("no user 'nobody' to act as");
    userfiles::TTempDir dir;
    QVERIFY(userfiles::GiveTo(dir.Path(), user));
    const std::string program = dir / "program";
    const std::string ini = program + "/TRAMOVIX.ini";
    QCOMPARE(::mkdir(program.c_str(), 0755), 0);
    userfiles::WriteBytes(ini, "[Database]\r\nConnectionString=alt\r\n[Parameters]\r\nSNDMELD=A\r\nSENDER=B\r\n");
    QVERIFY(userfiles::GiveTo(ini, user) && ::chmod(ini.c_str(), 0600) == 0);
    QVERIFY(userfiles::GiveTo(program, user) && ::chmod(program.c_str(), 0555) == 0);
    struct stat before {};
    QCOMPARE(::stat(ini.c_str(), &before), 0);
    const std::string failure = InChild(
        [&] {
          StartApplication(Q(program + "/TRAMOVIX"));
          const int code = RunProgram([](TMainForm& form) {
            QCOMPARE(form.edConnectionString->text(), QStringLiteral("alt"));
            form.edConnectionString->setText("DriverID=SQLite;Database=/srv/neu.db");
            form.edSENDER->setText("");
          });
          QCOMPARE(code, 0);
          QVERIFY(fBoxes.Boxes.empty());
        },
        user);
    QVERIFY2(failure.empty(), failure.c_str());
    QCOMPARE(userfiles::ReadBytes(ini),
             "[Database]\r\nConnectionString=DriverID=SQLite;Database=/srv/neu.db\r\n[Parameters]\r\nSNDMELD=A\r\n"
             "SENDER=\r\n"s);
    struct stat after {};
    QCOMPARE(::stat(ini.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);  // the same file, written in place
    QCOMPARE(after.st_mode & 07777, mode_t{0600});
    QCOMPARE(userfiles::Entries(program), std::vector<std::string>{"TRAMOVIX.ini"});
  }

  void utf16FileShowsItsValuesAndStaysUtf16() {
    // As Windows' own tools may save it: UTF-16 LE with its mark.
    const std::u16string head = u"; Einstellungen für Łódź\r\n[Database]\r\nConnectionString=DriverID=SQLite;"
                                u"Database=/srv/Ärger 日本.db\r\n[Parameters]\r\nSNDMELD=MELD1\r\n";
    const std::string mark = "\xFF\xFE";
    userfiles::WriteBytes(IniPath().toStdString(), mark + Utf16Le(head + u"SENDER=SEND1\r\n"));
    const int code = RunProgram([](TMainForm& form) {
      QCOMPARE(form.edConnectionString->text(), QString::fromUtf16(u"DriverID=SQLite;Database=/srv/Ärger 日本.db"));
      QCOMPARE(form.edSNDMELD->text(), QStringLiteral("MELD1"));
      QCOMPARE(form.edSENDER->text(), QStringLiteral("SEND1"));
      form.edSENDER->setText(QString::fromUtf16(u"S€NDß"));
    });
    QCOMPARE(code, 0);
    QVERIFY(fBoxes.Boxes.empty());
    // Every other line as it was; the changed one in UTF-16 LE too.
    QCOMPARE(userfiles::ReadBytes(IniPath().toStdString()), mark + Utf16Le(head + u"SENDER=S€NDß\r\n"));
  }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
