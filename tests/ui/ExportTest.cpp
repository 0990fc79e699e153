// The export end to end through the window's button: a playout database on
// each kind of server, message boxes answered by the recorder, and
// "output.txt" compared byte for byte.

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "CodePage.h"
#include "Main.h"
#include "PlayoutDatabase.h"
#include "ReportLine.h"
#include "SimpleSQLInterface.h"
#include "TestServer.h"
#include "UiTestSupport.h"
#include "UiUserFiles.h"

namespace {

enum TBackend { bkSQLite, bkPG, bkODBC };

const char* BackendName(TBackend b) { return b == bkSQLite ? "SQLite" : b == bkPG ? "PG" : "ODBC"; }

void Exec(const IPtr<ISQLConnection>& connection, const UnicodeString& sql) {
  connection->PrepareStatement(sql)->ExecuteUpdatePrepared();
}

UnicodeString DateText(TDateTime day, const char* time) {
  int y, m, d;
  DecodeDate(day, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %s", y, m, d, time);
  return Utf8ToUtf16(buf);
}

// One play as the report shows it.
struct TPlay {
  TDateTime Start;
  int Item;
  double Duration;
  UnicodeString Artist, Title;
  double ItemDuration;
  UnicodeString Composer, LabelCode, Label, Isrc;
};

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> fDir;  // program directory and current directory
  std::unique_ptr<TApplication> fApp;
  TRecordingBoxes fBoxes;
  QString fStartDir;
  int fDatabaseNumber = 0;
  TDateTime fToday = 0;

  QString OutputPath() const { return fDir->path() + "/output.txt"; }

  // A new playout database of the given kind; its connection string.
  // schemaVersion: the config value as SQL ("'20'", "NULL"), or empty for no row.
  UnicodeString MakeDatabase(TBackend backend, const char* schemaVersion = "'20'", bool withPlayLog = true) {
    UnicodeString connectionString, odbcConnectionString;
    const UnicodeString name = u"tramovix_export_" + IntToStr(getpid()) + u"_" + IntToStr(++fDatabaseNumber);
    if (backend == bkSQLite) {
      connectionString = u"DriverID=SQLite;Database=" + FromQString(fDir->path()) + u"/" + name + u".db";
    } else {
      Exec(CreateSQLConnection(testsupport::PgConnectionString()), u"CREATE DATABASE " + name);
      connectionString = testsupport::PgConnectionString(name);
      // SQL Server is reached over ODBC; here PostgreSQL's ODBC driver
      // stands in under the SQL Server driver's name.
      odbcConnectionString = testsupport::OdbcConnectionString(name);
    }
    const IPtr<ISQLConnection> db = CreateSQLConnection(connectionString + u";OpenMode=CreateUTF8");
    for (const testsupport::PlayoutTable& table : testsupport::PlayoutSchema())
      if (withPlayLog || table.Name != u"playlistlog") Exec(db, table.Create);
    if (*schemaVersion)
      Exec(db, u"INSERT INTO config VALUES ('schemaversion', " + Utf8ToUtf16(schemaVersion) + u")");
    Exec(db, u"INSERT INTO config VALUES ('other', 'x')");
    if (withPlayLog) {
      for (const char16_t* sql : {
               u"INSERT INTO items VALUES (1, 'Die Ärzte', 'Schrei nach Liebe', 250.0)",
               u"INSERT INTO items VALUES (2, 'Мумий Тролль', 'Łódź € 日本', 180.5)",
               u"INSERT INTO items VALUES (3, 'Zeilen', 'Zeile eins\nZeile zwei', 61.0)",
               u"INSERT INTO items VALUES (4, NULL, NULL, NULL)",
               u"INSERT INTO items VALUES (5, 'Duo', 'Zwei Komponisten', 200.0)",
               u"INSERT INTO item_attributes VALUES (1, 'Komponist', 'Farin Urlaub')",
               u"INSERT INTO item_attributes VALUES (1, 'Labelcode', '12345')",
               u"INSERT INTO item_attributes VALUES (1, 'Label', 'Hot Action Records')",
               u"INSERT INTO item_attributes VALUES (1, 'ISRC', 'DEA129800123')",
               u"INSERT INTO item_attributes VALUES (2, 'ISRC', 'RUA100000001')",
               u"INSERT INTO item_attributes VALUES (5, 'Komponist', 'Erste')",
               u"INSERT INTO item_attributes VALUES (5, 'Komponist', 'Zweite')",
               u"INSERT INTO playlistlog VALUES (1, 1, '2014-03-10 00:00:00', 1, 250.0)",
               u"INSERT INTO playlistlog VALUES (2, 1, '2014-03-10 23:59:59', 2, 180.5)",
               u"INSERT INTO playlistlog VALUES (3, 2, '2014-03-11 10:00:00', 1, 100.0)",
               u"INSERT INTO playlistlog VALUES (4, 1, '2014-03-11 00:00:00', 99, 60.0)",
               u"INSERT INTO playlistlog VALUES (5, 1, '2014-03-12 08:00:00', 3, 61.0)",
               u"INSERT INTO playlistlog VALUES (6, 1, '2014-03-17 00:00:00', 4, NULL)",
               u"INSERT INTO playlistlog VALUES (7, 1, '2014-02-28 12:00:00', 1, 10.0)",
           })
        Exec(db, sql);
      // Plays around today for the presets.
      Exec(db, u"INSERT INTO playlistlog VALUES (8, 1, '" + DateText(fToday, "00:00:00") + u"', 2, 30.0)");
      Exec(db, u"INSERT INTO playlistlog VALUES (9, 1, '" + DateText(fToday - 1, "23:59:59") + u"', 1, 30.0)");
      Exec(db, u"INSERT INTO playlistlog VALUES (10, 1, '" + DateText(fToday + 1, "00:00:00") + u"', 1, 30.0)");
    }
    return backend == bkODBC ? odbcConnectionString : connectionString;
  }

  TPlay Play(int id) const {
    const TPlay item1{0, 1, 0, u"Die Ärzte", u"Schrei nach Liebe", 250.0, u"Farin Urlaub", u"12345",
                      u"Hot Action Records", u"DEA129800123"};
    const TPlay item2{0, 2, 0, u"Мумий Тролль", u"Łódź € 日本", 180.5, u"", u"", u"", u"RUA100000001"};
    TPlay p;
    switch (id) {
      case 1: p = item1; p.Start = EncodeDate(2014, 3, 10); p.Duration = 250; break;
      case 2: p = item2; p.Start = EncodeDate(2014, 3, 10) + EncodeTime(23, 59, 59, 0); p.Duration = 180.5; break;
      case 5:
        p = {EncodeDate(2014, 3, 12) + EncodeTime(8, 0, 0, 0), 3, 61, u"Zeilen", u"Zeile eins\nZeile zwei", 61, {}, {}, {}, {}};
        break;
      case 6: p = {EncodeDate(2014, 3, 17), 4, 0, {}, {}, 0, {}, {}, {}, {}}; break;
      case 7: p = item1; p.Start = EncodeDate(2014, 2, 28) + EncodeTime(12, 0, 0, 0); p.Duration = 10; break;
      case 8: p = item2; p.Start = fToday; p.Duration = 30; break;
      case 9: p = item1; p.Start = fToday - 1 + EncodeTime(23, 59, 59, 0); p.Duration = 30; break;
      case 10: p = item1; p.Start = fToday + 1; p.Duration = 30; break;
      default: qFatal("no play %d", id);
    }
    return p;
  }

  // The expected file: each play's line in the ANSI code page, CR LF after each.
  QByteArray Expected(std::initializer_list<int> plays) const {
    std::string bytes;
    for (int id : plays) {
      const TPlay p = Play(id);
      bytes += UnicodeToAnsi(FormatPlayLogRecord(u"SNDML1", u"SEND1", p.Start, p.Item, p.Duration, p.Artist, p.Title,
                                                 p.ItemDuration, p.Composer, p.LabelCode, p.Label, p.Isrc));
      bytes += "\r\n";
    }
    return QByteArray::fromStdString(bytes);
  }

  std::unique_ptr<TMainForm> NewForm(const UnicodeString& connectionString) {
    auto form = std::make_unique<TMainForm>();
    form->edConnectionString->SetText(connectionString);
    form->edSNDMELD->SetText(u"sndml1");
    form->edSENDER->SetText(u"send1");
    form->show();
    return form;
  }

  static void Choose(QComboBox* list, int index) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), index);
  }

  static void SetPeriod(TMainForm& form, TDateTime first, TDateTime last) {
    form.dtpFirstDay->SetDate(first);
    form.dtpLastDay->SetDate(last);
    form.cbPeriod->setCurrentIndex(11);  // "Benutzerdefiniert", as a date edit leaves it
  }

  void Export(TMainForm& form) {
    fBoxes.Boxes.clear();
    QTest::mouseClick(form.btnExport, Qt::LeftButton);
  }

  static void AddBackends() {
    QTest::addColumn<int>("backend");
    QTest::newRow("SQLite") << int(bkSQLite);
    if (testsupport::HavePg()) {
      QTest::newRow("PG") << int(bkPG);
      QTest::newRow("ODBC") << int(bkODBC);
    } else {
      qWarning("TRAMOVIX_TEST_PG_PORT not set: the PostgreSQL runs are left out (scripts/test.sh sets it)");
    }
  }

  // The report box and the file hold the same text.
  void VerifyReport(const QByteArray& expected) {
    QCOMPARE(ReadBytes(OutputPath()), expected);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QCOMPARE(fBoxes.Boxes[0].Error, false);
    QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
    QCOMPARE(QByteArray::fromStdString(UnicodeToAnsi(FromQString(fBoxes.Boxes[0].Text))), expected);
  }

  // Exports today's play (preset "Heute") through the window with the
  // current directory in dir, in a forked child (a hang fails the case),
  // as the given user when there is one. The report box comes first; then
  // the error box when one is expected.
  std::string ExportIn(const std::string& dir, const UnicodeString& connection, std::optional<userfiles::TUser> as,
                       const QString& expectedError) {
    return InChild(
        [&] {
          QVERIFY(QDir::setCurrent(Q(dir)));
          auto form = NewForm(connection);
          Choose(form->cbPeriod, 1);
          Export(*form);
          QCOMPARE(int(fBoxes.Boxes.size()), expectedError.isEmpty() ? 1 : 2);
          QVERIFY(!fBoxes.Boxes[0].Error);
          QCOMPARE(QByteArray::fromStdString(UnicodeToAnsi(FromQString(fBoxes.Boxes[0].Text))), Expected({8}));
          if (!expectedError.isEmpty()) {
            QVERIFY(fBoxes.Boxes[1].Error);
            QCOMPARE(fBoxes.Boxes[1].Caption, QStringLiteral("Tramovix"));
            QCOMPARE(fBoxes.Boxes[1].Text, expectedError);
          }
        },
        as);
  }

 private slots:
  void initTestCase() {
    // A fixed locale: code page 1252 and German upper case.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const bool odbc = testsupport::InstallSqlServerOverPsqlodbc();
    if (testsupport::HavePg()) QVERIFY2(odbc, testsupport::kNoPsqlodbc);
    InitializeDriverLinks();
    fStartDir = QDir::currentPath();
    fToday = Date();
  }
  void cleanupTestCase() { FinalizeDriverLinks(); }

  void init() {
    fDir = std::make_unique<QTemporaryDir>();
    QVERIFY(fDir->isValid());
    QVERIFY(QDir::setCurrent(fDir->path()));
    fBoxes.Boxes.clear();
    fApp = std::make_unique<TApplication>(FromQString(fDir->path() + "/TRAMOVIX"));
    fApp->SetMessageBoxes(&fBoxes);
  }
  void cleanup() {
    fApp.reset();
    QDir::setCurrent(fStartDir);
    fDir.reset();
  }

  void allPlaysOfStationOne_data() { AddBackends(); }
  void allPlaysOfStationOne() {
    QFETCH(int, backend);
    auto form = NewForm(MakeDatabase(TBackend(backend)));
    // "Alle": whatever the pickers show, no day limit; other stations and
    // plays of missing items are left out; ordered by start time.
    Export(*form);
    VerifyReport(Expected({7, 1, 2, 5, 6, 9, 8, 10}));
    // Line breaks and characters outside the code page reach the file as
    // they are, and as "?" or their best fit.
    const QByteArray bytes = ReadBytes(OutputPath());
    QVERIFY(bytes.contains("ZEILE EINS\nZEILE ZWEI"));
    QVERIFY(bytes.contains("L\xD3" "DZ \x80 ??"));
    QVERIFY(bytes.contains("DIE \xC4RZTE"));
  }

  void presetToday_data() { AddBackends(); }
  void presetToday() {
    QFETCH(int, backend);
    auto form = NewForm(MakeDatabase(TBackend(backend)));
    Choose(form->cbPeriod, 1);  // "Heute"
    Export(*form);
    VerifyReport(Expected({8}));
  }

  void customPeriods_data() { AddBackends(); }
  void customPeriods() {
    QFETCH(int, backend);
    auto form = NewForm(MakeDatabase(TBackend(backend)));
    // One day, from 00:00 up to 00:00 of the next; the pickers' own time of
    // day plays no part.
    SetPeriod(*form, EncodeDate(2014, 3, 10), EncodeDate(2014, 3, 10));
    Export(*form);
    VerifyReport(Expected({1, 2}));
    SetPeriod(*form, EncodeDate(2014, 3, 11), EncodeDate(2014, 3, 17));
    Export(*form);
    VerifyReport(Expected({5, 6}));
    // A last day before the first: no rows, an empty box and an empty file.
    SetPeriod(*form, EncodeDate(2014, 3, 17), EncodeDate(2014, 3, 10));
    Export(*form);
    VerifyReport(QByteArray());
  }

  void duplicateAttributesReportThePlayTwice_data() { AddBackends(); }
  void duplicateAttributesReportThePlayTwice() {
    QFETCH(int, backend);
    const UnicodeString db = MakeDatabase(TBackend(backend));
    Exec(CreateSQLConnection(db), u"INSERT INTO playlistlog VALUES (11, 1, '2014-03-13 09:00:00', 5, 200.0)");
    auto form = NewForm(db);
    SetPeriod(*form, EncodeDate(2014, 3, 13), EncodeDate(2014, 3, 13));
    Export(*form);
    // Equal start times come in the database's order: compare as a set.
    QStringList lines = QString::fromLatin1(ReadBytes(OutputPath())).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    lines.sort();
    QVERIFY(lines[0].contains("ERSTE"));
    QVERIFY(lines[1].contains("ZWEITE"));
  }

  void schemaVersion_data() {
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("value");    // as SQL; empty: no row
    QTest::addColumn<QString>("warning");  // between the parentheses; "-" for no warning
    const std::pair<const char*, const char*> cases[] = {
        {"'20'", "-"}, {"'20 '", "20 "}, {"'020'", "020"}, {"'2'", "2"}, {"NULL", ""}};
    std::vector<int> backends{bkSQLite};
    if (testsupport::HavePg()) backends.insert(backends.end(), {bkPG, bkODBC});
    for (int b : backends)
      for (const auto& [value, warning] : cases)
        QTest::newRow(qPrintable(QString("%1 %2").arg(BackendName(TBackend(b)), value)))
            << b << QString(value) << QString(warning);
  }
  void schemaVersion() {
    QFETCH(int, backend);
    QFETCH(QString, value);
    QFETCH(QString, warning);
    auto form = NewForm(MakeDatabase(TBackend(backend), qPrintable(value)));
    Choose(form->cbPeriod, 1);
    Export(*form);
    if (warning == "-") {
      QCOMPARE(fBoxes.Boxes.size(), size_t{1});  // the report alone
    } else {
      QCOMPARE(fBoxes.Boxes.size(), size_t{2});
      QCOMPARE(fBoxes.Boxes[0].Error, false);
      QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
      QCOMPARE(fBoxes.Boxes[0].Text,
               QString("Achtung: Die Schema-Version dieser Datenbank (%1) stimmt nicht mit der erwarteten Version "
                       "(20) überein. Der Export könnte fehlschlagen. Bitte kontaktieren Sie den Orvella-Support "
                       "für eine neue Version.")
                   .arg(warning));
      fBoxes.Boxes.erase(fBoxes.Boxes.begin());  // the export went on
    }
    VerifyReport(Expected({8}));
  }

  void missingSchemaVersionEndsTheRun_data() { AddBackends(); }
  void missingSchemaVersionEndsTheRun() {
    QFETCH(int, backend);
    WriteBytes(OutputPath(), "earlier report\r\n");
    auto form = NewForm(MakeDatabase(TBackend(backend), ""));
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QCOMPARE(fBoxes.Boxes[0].Error, false);
    QCOMPARE(fBoxes.Boxes[0].Text,
             QStringLiteral("Fehler beim Zugriff auf Datenbank: Schemaversion konnte nicht ermittelt werden."));
    QCOMPARE(ReadBytes(OutputPath()), QByteArray("earlier report\r\n"));
  }

  // Failures end the run with one error box; the window stays usable and an
  // earlier report stays as it was.
  void failuresKeepTheEarlierReport_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("unknown driver") << "unknown driver";
    QTest::newRow("missing file read-only") << "missing file";
    QTest::newRow("missing table") << "missing table";
  }
  void failuresKeepTheEarlierReport() {
    QFETCH(QString, failure);
    WriteBytes(OutputPath(), "earlier report\r\n");
    UnicodeString connection;
    QString expected;
    if (failure == "unknown driver") {
      connection = u"DriverID=Nope;Password=geheim";
      expected = "Nope";
    } else if (failure == "missing file") {
      connection = u"DriverID=SQLite;OpenMode=ReadOnly;Database=" + FromQString(fDir->path()) + u"/none.db";
      expected = "unable to open database file";
    } else {
      connection = MakeDatabase(bkSQLite, "'20'", false);
      expected = "no such table: playlistlog";
    }
    auto form = NewForm(connection);
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QVERIFY(fBoxes.Boxes[0].Error);
    QVERIFY2(fBoxes.Boxes[0].Text.contains(expected), qPrintable(fBoxes.Boxes[0].Text));
    QVERIFY(!fBoxes.Boxes[0].Text.contains("geheim"));
    QCOMPARE(ReadBytes(OutputPath()), QByteArray("earlier report\r\n"));
    QVERIFY(form->isEnabled());
  }

  void outputThatCannotBeCreated() {
    auto form = NewForm(MakeDatabase(bkSQLite));
    Choose(form->cbPeriod, 1);
    // "output.txt" is a directory: the report box first, then the error.
    QVERIFY(QDir(fDir->path()).mkdir("output.txt"));
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{2});
    QVERIFY(!fBoxes.Boxes[0].Error);
    QVERIFY(fBoxes.Boxes[1].Error);
    QCOMPARE(fBoxes.Boxes[1].Text, "Cannot create file \"" + OutputPath() + "\". Is a directory.");
    QVERIFY(QFileInfo(OutputPath()).isDir());

    // A current directory that is gone: nothing can be created there.
    QTemporaryDir gone;
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(QDir().rmdir(gone.path()));
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{2});
    QVERIFY(fBoxes.Boxes[1].Error);
    QVERIFY2(fBoxes.Boxes[1].Text.startsWith("Cannot create file \"") &&
                 fBoxes.Boxes[1].Text.endsWith("No such file or directory."),
             qPrintable(fBoxes.Boxes[1].Text));
    QVERIFY(form->isEnabled());
  }

  // "output.txt" a link: the report goes into the file it names and the
  // link stays. A named pipe: refused without blocking, left as it was.
  void outputFileThatIsALinkOrAPipe() {
    const UnicodeString db = MakeDatabase(bkSQLite);
    {
      userfiles::TTempDir dir;
      QCOMPARE(::mkdir((dir / "reports").c_str(), 0755), 0);
      userfiles::WriteBytes(dir / "reports/march.txt", "earlier report\r\n");
      QCOMPARE(::symlink("reports/march.txt", (dir / "output.txt").c_str()), 0);
      const std::string failure = ExportIn(dir.Path(), db, std::nullopt, {});
      QVERIFY2(failure.empty(), ("link: " + failure).c_str());
      QCOMPARE(QByteArray::fromStdString(userfiles::ReadBytes(dir / "reports/march.txt")), Expected({8}));
      char target[64] = {};
      QCOMPARE(::readlink((dir / "output.txt").c_str(), target, sizeof target - 1), ssize_t{17});
      QCOMPARE(QByteArray(target), QByteArray("reports/march.txt"));
      QCOMPARE(userfiles::Entries(dir.Path()), (std::vector<std::string>{"output.txt", "reports"}));
      QCOMPARE(userfiles::Entries(dir / "reports"), std::vector<std::string>{"march.txt"});
    }
    {
      userfiles::TTempDir dir;
      const std::string output = dir / "output.txt";
      QCOMPARE(::mkfifo(output.c_str(), 0666), 0);
      // A reader holds the pipe open: a report written into it would stay
      // there to be seen.
      const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      QVERIFY(reader >= 0);
      const std::string failure =
          ExportIn(dir.Path(), db, std::nullopt, "Cannot create file \"" + Q(output) + "\". Not a regular file.");
      QVERIFY2(failure.empty(), ("pipe: " + failure).c_str());
      char byte;
      QCOMPARE(::read(reader, &byte, 1), ssize_t{0});
      ::close(reader);
      struct stat st {};
      QCOMPARE(::lstat(output.c_str(), &st), 0);
      QVERIFY(S_ISFIFO(st.st_mode));
      QCOMPARE(userfiles::Entries(dir.Path()), std::vector<std::string>{"output.txt"});
    }
  }

  // As 'nobody' in a directory of their own: an "output.txt" they may not
  // write stays as it was and the export says why; one they may write in a
  // directory they may not write takes the report in place.
  void outputFilePermissionsAsAnUnprivilegedUser() {
    if (const std::string reason = userfiles::CannotActAsNobody(); !reason.empty()) QSKIP(reason.c_str());
    const userfiles::TUser nobody = *userfiles::Nobody();
    const userfiles::TUser root{0, 0};
    const UnicodeString db = MakeDatabase(bkSQLite);
    // The database where 'nobody' may read it.
    QVERIFY(::chmod(fDir->path().toLocal8Bit().constData(), 0755) == 0);
    for (const std::string& name : userfiles::Entries(fDir->path().toStdString()))
      QVERIFY(userfiles::GiveTo(fDir->path().toStdString() + "/" + name, nobody));
    const struct {
      const char* Name;
      userfiles::TUser FileOwner;
      mode_t FileMode;
      mode_t DirMode;
      const char* Reason;  // empty: the export succeeds
    } cases[] = {
        {"another user's file", root, 0644, 0755, "Permission denied"},
        {"own read-only file", nobody, 0444, 0755, "Permission denied"},
        {"own file in a read-only directory", nobody, 0644, 0555, ""},
    };
    for (const auto& c : cases) {
      userfiles::TTempDir dir;
      const std::string output = dir / "output.txt";
      userfiles::WriteBytes(output, "earlier report\r\n");
      QVERIFY(userfiles::GiveTo(output, c.FileOwner) && ::chmod(output.c_str(), c.FileMode) == 0);
      QVERIFY(userfiles::GiveTo(dir.Path(), nobody) && ::chmod(dir.Path().c_str(), c.DirMode) == 0);
      struct stat before {};
      QCOMPARE(::stat(output.c_str(), &before), 0);
      const QString error =
          *c.Reason ? "Cannot create file \"" + Q(output) + "\". " + QString::fromLatin1(c.Reason) + "." : QString();
      const std::string failure = ExportIn(dir.Path(), db, nobody, error);
      QVERIFY2(failure.empty(), (c.Name + std::string(": ") + failure).c_str());
      const QByteArray expected = *c.Reason ? QByteArray("earlier report\r\n") : Expected({8});
      QCOMPARE(QByteArray::fromStdString(userfiles::ReadBytes(output)), expected);
      struct stat after {};
      QCOMPARE(::stat(output.c_str(), &after), 0);
      QCOMPARE(after.st_ino, before.st_ino);
      QCOMPARE(after.st_uid, c.FileOwner.Uid);
      QCOMPARE(after.st_mode & 07777, c.FileMode);
      QCOMPARE(userfiles::Entries(dir.Path()), std::vector<std::string>{"output.txt"});
    }
  }

  // A UTF-16 settings file can carry a NUL in the connection string. The
  // text before it names a database that would open: the export refuses
  // the string before connecting, naming the key, and creates nothing.
  void nulFromTheSettingsFileIsRefusedBeforeConnecting() {
    const std::u16string database = FromQString(fDir->path()) + u"/playout.db";
    const std::u16string ini = u"[Database]\r\nConnectionString=DriverID=SQLite;Database=" + database +
                               std::u16string(1, u'\0') + u".elsewhere\r\n[Parameters]\r\nSNDMELD=M\r\nSENDER=S\r\n";
    userfiles::WriteBytes(fDir->path().toStdString() + "/TRAMOVIX.ini", "\xFF\xFE" + Utf16Le(ini));
    auto form = std::make_unique<TMainForm>();
    QVERIFY(form->edConnectionString->text().contains(QChar(u'\0')));
    form->show();
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QVERIFY(fBoxes.Boxes[0].Error);
    QCOMPARE(fBoxes.Boxes[0].Text,
             QStringLiteral("Invalid connection string: the value of \"Database\" holds a NUL character."));
    QCOMPARE(QDir(fDir->path()).entryList(QDir::Files), QStringList{"TRAMOVIX.ini"});
  }

  void fullDisk() {
    const QString disk = fDir->path() + "/disk";
    QVERIFY(QDir().mkdir(disk));
    if (mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=16k") != 0)
      QSKIP("cannot mount a small tmpfs here (needs root); the full-disk case is not run");
    struct TUnmount {
      QString Path;
      ~TUnmount() { umount(Path.toLocal8Bit().constData()); }
    } unmountAtEnd{disk};
    WriteBytes(disk + "/output.txt", "earlier report\r\n");
    auto form = NewForm(MakeDatabase(bkSQLite));
    // Enough lines to overflow 16 KiB.
    const IPtr<ISQLConnection> db = CreateSQLConnection(form->edConnectionString->Text());
    for (int i = 0; i < 80; ++i)
      Exec(db, u"INSERT INTO playlistlog VALUES (" + IntToStr(100 + i) + u", 1, '2015-01-01 10:00:00', 1, 30.0)");
    QVERIFY(QDir::setCurrent(disk));
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{2});
    QCOMPARE(fBoxes.Boxes[1].Text, QStringLiteral("Stream write error."));
    // Nothing half-written takes the report's place.
    QCOMPARE(ReadBytes(disk + "/output.txt"), QByteArray("earlier report\r\n"));
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QDir::setCurrent(fDir->path());
  }
};

QTEST_MAIN(ExportTest)
#include "ExportTest.moc"
