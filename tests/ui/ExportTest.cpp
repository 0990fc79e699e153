// The export end to end through the window's button: a playout database on
// each kind of server, message boxes answered by the recorder, and
// "output.txt" compared byte for byte. One small report is pinned as literal
// text and bytes; the other cases are about which plays the report holds.

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "CannotRun.h"
#include "CodePage.h"
#include "Main.h"
#include "Memory.h"
#include "PeriodPresets.h"
#include "PlayoutDatabase.h"
#include "ReportLine.h"
#include "SimpleSQLInterface.h"
#include "TestServer.h"
#include "UiTestSupport.h"
#include "UiUserFiles.h"
#include "UserLocale.h"

namespace {

enum TBackend { bkSQLite, bkPG, bkODBC };

const char* BackendName(TBackend b) { return b == bkSQLite ? "SQLite" : b == bkPG ? "PG" : "ODBC"; }

// The PG and ODBC cases need the server scripts/test.sh starts.
bool ServerMissing(int backend) { return backend != bkSQLite && !testsupport::HavePg(); }

// The C library's description of an error, as the program passes it on
// (it follows the locale the run has).
QString SystemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

// A playout database: its name, how the test reaches it, and the connection
// string the window gets (over ODBC for the ODBC runs).
struct TDatabase {
  UnicodeString Name;
  UnicodeString Setup;
  UnicodeString Export;
};

// One field of a report line as the user gets it: its text in the box
// (UTF-8 here), then this many blanks; in the file the same in Windows-1252,
// given apart where it is not plain ASCII.
struct TField {
  const char* Text;
  int Blanks = 0;
  const char* Ansi = nullptr;
};
using TLine = std::vector<TField>;

// A small report: umlauts, letters Windows-1252 holds only by best fit (Ł,
// Ź, and Ệ in two steps), characters it lacks ("?"), €, NULL columns, and a
// title longer than its field, written whole, which moves the rest of its
// line. Station codes "mdr1ü" and "send1": ASCII upper case leaves the ü.
const char16_t* const kLiteralContent[] = {
    u"INSERT INTO items VALUES (1, 'Die Ärzte', 'Schrei nach Liebe', 250.0)",
    u"INSERT INTO items VALUES (2, 'Мумий Тролль', 'Łódź € 日本', 180.5)",
    u"INSERT INTO items VALUES (3, NULL, 'Ein Lied, das länger ist als sein Feld breit', NULL)",
    u"INSERT INTO item_attributes VALUES (1, 'Komponist', 'Farin Urlaub')",
    u"INSERT INTO item_attributes VALUES (1, 'Labelcode', '12345')",
    u"INSERT INTO item_attributes VALUES (1, 'Label', 'Hot Action Records')",
    u"INSERT INTO item_attributes VALUES (1, 'ISRC', 'DEA129800123')",
    u"INSERT INTO item_attributes VALUES (2, 'Komponist', 'Ti\u1EC7p')",
    u"INSERT INTO item_attributes VALUES (2, 'ISRC', 'RUA100000001')",
    u"INSERT INTO playlistlog VALUES (1, 1, '2014-03-10 08:15:30', 1, 185.0)",
    u"INSERT INTO playlistlog VALUES (2, 1, '2014-03-10 23:59:00', 2, 120.0)",
    u"INSERT INTO playlistlog VALUES (3, 1, '2014-03-11 06:00:00', 3, NULL)",
};

const TLine kLiteralReport[] = {
    {{"MDR1ü", 2, "MDR1\xFC"}, {"SEND1", 2}, {"", 3}, {"10032014"}, {"1", 11}, {"", 6}, {"000001"},
     {"0000003"}, {"05"}, {"4"}, {"SCHREI NACH LIEBE", 23}, {"FARIN URLAUB", 11}, {"", 79}, {"004"}, {"10"},
     {"", 6}, {"12345"}, {"HOT ACTION RECORDS", 2}, {"", 19}, {"DEA129800123"}, {"DIE ÄRZTE", 14, "DIE \xC4RZTE"},
     {"081530"}, {"081835"}},
    // Ends the next day: the end time of day only, the start's date.
    {{"MDR1ü", 2, "MDR1\xFC"}, {"SEND1", 2}, {"", 3}, {"10032014"}, {"2", 11}, {"", 6}, {"000001"},
     {"0000002"}, {"00"}, {"4"}, {"ŁÓDŹ € 日本", 31, "L\xD3" "DZ \x80 ??"}, {"TI\u1EC6P", 19, "TIEP"}, {"", 79},
     {"003"}, {"00"}, {"", 6}, {"", 5}, {"", 20}, {"", 19}, {"RUA100000001"}, {"МУМИЙ ТРОЛЛЬ", 11, "????? ??????"},
     {"235900"}, {"000100"}},
    // No artist, no attributes, no durations; the title takes 44 columns of 40.
    {{"MDR1ü", 2, "MDR1\xFC"}, {"SEND1", 2}, {"", 3}, {"11032014"}, {"3", 11}, {"", 6}, {"000001"},
     {"0000000"}, {"00"}, {"4"}, {"EIN LIED, DAS LÄNGER IST ALS SEIN FELD BREIT", 0,
     "EIN LIED, DAS L\xC4NGER IST ALS SEIN FELD BREIT"}, {"", 23}, {"", 79}, {"000"}, {"00"}, {"", 6}, {"", 5},
     {"", 20}, {"", 19}, {"", 12}, {"", 23}, {"060000"}, {"060000"}},
};

// The report's lines as the box shows them, each followed by CR LF.
QString BoxText(const TLine* lines, size_t count) {
  QString text;
  for (size_t i = 0; i < count; ++i) {
    for (const TField& f : lines[i]) text += QString::fromUtf8(f.Text) + QString(f.Blanks, QLatin1Char(' '));
    text += QStringLiteral("\r\n");
  }
  return text;
}

// The same in Windows-1252, as the file holds it.
QByteArray FileBytes(const TLine* lines, size_t count) {
  QByteArray bytes;
  for (size_t i = 0; i < count; ++i) {
    for (const TField& f : lines[i]) bytes += QByteArray(f.Ansi ? f.Ansi : f.Text) + QByteArray(f.Blanks, ' ');
    bytes += "\r\n";
  }
  return bytes;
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
  std::unique_ptr<testsupport::TUserLocale> fLocale;

  QString OutputPath() const { return fDir->path() + "/output.txt"; }

  // A new playout database of the given kind with the playout tables (the
  // play log too, when asked) and the schema version; nothing else.
  // schemaVersion: the config value as SQL ("'20'", "NULL"), or empty for no row.
  TDatabase NewDatabase(TBackend backend, const char* schemaVersion = "'20'", bool withPlayLog = true) {
    TDatabase db;
    db.Name = u"tramovix_export_" + IntToStr(getpid()) + u"_" + IntToStr(++fDatabaseNumber);
    if (backend == bkSQLite) {
      db.Setup = u"DriverID=SQLite;Database=" + FromQString(fDir->path()) + u"/" + db.Name + u".db";
      db.Export = db.Setup;
    } else {
      Exec(CreateSQLConnection(testsupport::PgConnectionString()), u"CREATE DATABASE " + db.Name);
      db.Setup = testsupport::PgConnectionString(db.Name);
      // SQL Server is reached over ODBC; here PostgreSQL's ODBC driver
      // stands in under the SQL Server driver's name.
      db.Export = backend == bkODBC ? testsupport::OdbcConnectionString(db.Name) : db.Setup;
    }
    const IPtr<ISQLConnection> c = CreateSQLConnection(db.Setup + u";OpenMode=CreateUTF8");
    for (const testsupport::PlayoutTable& table : testsupport::PlayoutSchema())
      if (withPlayLog || table.Name != u"playlistlog") Exec(c, table.Create);
    if (*schemaVersion)
      Exec(c, u"INSERT INTO config VALUES ('schemaversion', " + Utf8ToUtf16(schemaVersion) + u")");
    Exec(c, u"INSERT INTO config VALUES ('other', 'x')");
    return db;
  }

  template <class TStatements>
  static void Fill(const TDatabase& db, const TStatements& statements) {
    const IPtr<ISQLConnection> c = CreateSQLConnection(db.Setup);
    for (const auto& sql : statements) Exec(c, sql);
  }

  // A new playout database with the plays of Play() below.
  TDatabase MakeDatabase(TBackend backend, const char* schemaVersion = "'20'", bool withPlayLog = true) {
    const TDatabase db = NewDatabase(backend, schemaVersion, withPlayLog);
    if (withPlayLog) {
      Fill(db, std::initializer_list<const char16_t*>{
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
               });
      // Plays around today for the presets.
      Fill(db, std::initializer_list<UnicodeString>{
                   u"INSERT INTO playlistlog VALUES (8, 1, '" + DateText(fToday, "00:00:00") + u"', 2, 30.0)",
                   u"INSERT INTO playlistlog VALUES (9, 1, '" + DateText(fToday - 1, "23:59:59") + u"', 1, 30.0)",
                   u"INSERT INTO playlistlog VALUES (10, 1, '" + DateText(fToday + 1, "00:00:00") + u"', 1, 30.0)",
               });
    }
    return db;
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

  // The expected report: each play's line, CR LF after each. The lines come
  // from the report line's own layout: these cases are about which plays the
  // report holds and in which order; what a line looks like, and its bytes
  // in the file, the literal report pins.
  UnicodeString Expected(std::initializer_list<int> plays) const {
    UnicodeString text;
    for (int id : plays) {
      const TPlay p = Play(id);
      text += FormatPlayLogRecord(u"SNDML1", u"SEND1", p.Start, p.Item, p.Duration, p.Artist, p.Title,
                                  p.ItemDuration, p.Composer, p.LabelCode, p.Label, p.Isrc) +
              u"\r\n";
    }
    return text;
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

  // Chooses "Heute" and gives the day the window took for today. The clock
  // is read by the window alone; the test takes the day from the pickers,
  // once, and checks it against the clock before and after, so a case run
  // across midnight stays consistent.
  static void ChooseToday(TMainForm& form, TDateTime& today) {
    const TDateTime before = Date();
    Choose(form.cbPeriod, ppToday);
    const TDateTime after = Date();
    today = DateOf(form.dtpFirstDay->DateTime());
    QVERIFY2(today == before || today == after, "\"Heute\" is not today");
    QCOMPARE(DateOf(form.dtpLastDay->DateTime()), today);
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

  // Every kind of server, always: a run without the test server does not
  // drop the rows, it reaches them and cannot run them (ServerMissing).
  static void AddBackends() {
    QTest::addColumn<int>("backend");
    for (const TBackend b : {bkSQLite, bkPG, bkODBC}) QTest::newRow(BackendName(b)) << int(b);
  }

  // One plain box with the report's text, as it is (not as the code page
  // would make it), and the same text in the file.
  void VerifyReport(const UnicodeString& expected) {
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QCOMPARE(fBoxes.Boxes[0].Error, false);
    QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
    QCOMPARE(fBoxes.Boxes[0].Text, ToQString(expected));
    QCOMPARE(ReadBytes(OutputPath()), QByteArray::fromStdString(UnicodeToAnsi(expected)));
  }

  // Exports today's play (the period today to today) through the window
  // with the current directory in dir, in a forked child (a hang fails the
  // case), as the given user when there is one. The report box comes first;
  // then the error box when one is expected.
  std::string ExportIn(const std::string& dir, const UnicodeString& connection, std::optional<userfiles::TUser> as,
                       const QString& expectedError) {
    return InChild(
        [&] {
          QVERIFY(QDir::setCurrent(Q(dir)));
          auto form = NewForm(connection);
          SetPeriod(*form, fToday, fToday);
          Export(*form);
          QCOMPARE(int(fBoxes.Boxes.size()), expectedError.isEmpty() ? 1 : 2);
          QVERIFY(!fBoxes.Boxes[0].Error);
          QCOMPARE(fBoxes.Boxes[0].Text, ToQString(Expected({8})));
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
    // A fixed locale, whatever the run's: code page 1252 and German upper case.
    fLocale = std::make_unique<testsupport::TUserLocale>(testsupport::kWesternLocale);
    const bool odbc = testsupport::InstallSqlServerOverPsqlodbc();
    if (testsupport::HavePg()) QVERIFY2(odbc, testsupport::kNoPsqlodbc);
    InitializeDriverLinks();
    fStartDir = QDir::currentPath();
  }
  void cleanupTestCase() {
    FinalizeDriverLinks();
    fLocale.reset();
  }

  void init() {
    fToday = Date();  // once per case; a case that needs the window's today takes it from ChooseToday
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
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    auto form = NewForm(MakeDatabase(TBackend(backend)).Export);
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
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    auto form = NewForm({});
    ChooseToday(*form, fToday);
    form->edConnectionString->SetText(MakeDatabase(TBackend(backend)).Export);
    Export(*form);
    VerifyReport(Expected({8}));
  }

  void customPeriods_data() { AddBackends(); }
  void customPeriods() {
    QFETCH(int, backend);
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    auto form = NewForm(MakeDatabase(TBackend(backend)).Export);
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
    VerifyReport(u"");
  }

  void duplicateAttributesReportThePlayTwice_data() { AddBackends(); }
  void duplicateAttributesReportThePlayTwice() {
    QFETCH(int, backend);
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    const TDatabase db = MakeDatabase(TBackend(backend));
    Exec(CreateSQLConnection(db.Setup), u"INSERT INTO playlistlog VALUES (11, 1, '2014-03-13 09:00:00', 5, 200.0)");
    auto form = NewForm(db.Export);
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
    for (const int b : {bkSQLite, bkPG, bkODBC})
      for (const auto& [value, warning] : cases)
        QTest::newRow(qPrintable(QString("%1 %2").arg(BackendName(TBackend(b)), value)))
            << b << QString(value) << QString(warning);
  }
  void schemaVersion() {
    QFETCH(int, backend);
    QFETCH(QString, value);
    QFETCH(QString, warning);
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    auto form = NewForm({});
    ChooseToday(*form, fToday);
    form->edConnectionString->SetText(MakeDatabase(TBackend(backend), qPrintable(value)).Export);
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
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    WriteBytes(OutputPath(), "earlier report\r\n");
    auto form = NewForm(MakeDatabase(TBackend(backend), "").Export);
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QCOMPARE(fBoxes.Boxes[0].Error, false);
    QCOMPARE(fBoxes.Boxes[0].Text,
             QStringLiteral("Fehler beim Zugriff auf Datenbank: Schemaversion konnte nicht ermittelt werden."));
    QCOMPARE(ReadBytes(OutputPath()), QByteArray("earlier report\r\n"));
  }

  // Failures end the run with one error box holding the failure's message
  // (a full stop added) and nothing else; the window stays usable, a second
  // click meets the same failure, and an earlier report stays as it was.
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
      expected = "Driver \"Nope\" is not registered.";
    } else if (failure == "missing file") {
      connection = u"DriverID=SQLite;OpenMode=ReadOnly;Database=" + FromQString(fDir->path()) + u"/none.db";
      expected = "unable to open database file.";
    } else {
      connection = MakeDatabase(bkSQLite, "'20'", false).Export;
      expected = "no such table: playlistlog.";
    }
    auto form = NewForm(connection);
    for (int click = 1; click <= 2; ++click) {
      Export(*form);
      QCOMPARE(fBoxes.Boxes.size(), size_t{1});
      QVERIFY(fBoxes.Boxes[0].Error);
      QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
      QCOMPARE(fBoxes.Boxes[0].Text, expected);
      QCOMPARE(ReadBytes(OutputPath()), QByteArray("earlier report\r\n"));
      QVERIFY(form->isEnabled());
    }
  }

  // Memory runs out while the rows arrive: the run ends with the platform's
  // "Out of memory" in the error box, the earlier report stays, and the
  // window goes on working: the next click exports.
  void outOfMemoryKeepsTheWindowUsable() {
    auto form = NewForm(MakeDatabase(bkSQLite).Export);
    WriteBytes(OutputPath(), "earlier report\r\n");
    SetBlockAllocationTestSeam([](size_t) { return true; });
    Export(*form);
    SetBlockAllocationTestSeam({});
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QVERIFY(fBoxes.Boxes[0].Error);
    QCOMPARE(fBoxes.Boxes[0].Text, QStringLiteral("Out of memory."));  // the error display ends it with a period
    QCOMPARE(ReadBytes(OutputPath()), QByteArray("earlier report\r\n"));
    QVERIFY(form->isEnabled());
    fBoxes.Boxes.clear();
    Export(*form);
    VerifyReport(Expected({7, 1, 2, 5, 6, 9, 8, 10}));
  }

  // The database fails in the middle of the play log, after its first row
  // has arrived: one error box with the database's own message, no report
  // box, and an earlier report stays as it was. The play log is a view over
  // the plays whose duration cannot be computed for the second of them;
  // the plays are walked in order of an index, so that the rows come one by
  // one and the failure comes after the first.
  void databaseFailsAfterTheFirstRow_data() { AddBackends(); }
  void databaseFailsAfterTheFirstRow() {
    QFETCH(int, backend);
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    const TDatabase db = MakeDatabase(TBackend(backend));
    // Play 7 comes first, play 1 second.
    const UnicodeString failing = backend == bkSQLite ? u"abs(-9223372036854775807 - 1)" : u"duration / 0";
    Fill(db, std::initializer_list<UnicodeString>{
                 u"ALTER TABLE playlistlog RENAME TO plays",
                 u"CREATE INDEX plays_by_start ON plays (starttime)",
                 u"CREATE VIEW playlistlog AS SELECT id, station, starttime, item, CASE WHEN id = 1 THEN " + failing +
                     u" ELSE duration END AS duration FROM plays",
             });
    // PostgreSQL would sort the whole result before sending a row.
    if (backend != bkSQLite)
      Exec(CreateSQLConnection(testsupport::PgConnectionString()),
           u"ALTER DATABASE " + db.Name + u" SET enable_sort = off");
    // PostgreSQL's ODBC driver takes the whole result at once unless it is
    // told to fetch through a cursor, here a row at a time: then its failure
    // comes from a fetch after the first row, as a SQL Server's can.
    const UnicodeString connection =
        backend == bkODBC ? testsupport::OdbcConnectionString(db.Name, u"UseDeclareFetch=1;Fetch=1") : db.Export;
    const QString expected[] = {
        "integer overflow.",
        "ERROR:  division by zero.",
        "ERROR: division by zero;\nError while fetching the next result.",
    };
    WriteBytes(OutputPath(), "earlier report\r\n");
    auto form = NewForm(connection);
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QVERIFY(fBoxes.Boxes[0].Error);
    QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
    QCOMPARE(fBoxes.Boxes[0].Text, expected[backend]);
    QCOMPARE(ReadBytes(OutputPath()), QByteArray("earlier report\r\n"));
    QVERIFY(form->isEnabled());
  }

  // The report as the user gets it, pinned as literal text and bytes: the
  // box shows the text as it is, the file holds it in Windows-1252 (the
  // code page of the German locale this case sets), and a new file takes
  // the mode the user's umask gives it.
  void literalReport_data() { AddBackends(); }
  void literalReport() {
    QFETCH(int, backend);
    if (ServerMissing(backend)) TRAMOVIX_QCANNOT_RUN(testsupport::kNoPg);
    const testsupport::TUserLocale western(testsupport::kWesternLocale);
    const userfiles::TUmaskScope umask(027);
    const TDatabase db = NewDatabase(TBackend(backend));
    Fill(db, kLiteralContent);
    auto form = NewForm(db.Export);
    form->edSNDMELD->SetText(u"mdr1ü");
    Export(*form);
    const size_t lines = std::size(kLiteralReport);
    // The fixture itself: 303 columns a line, 307 for the one whose title
    // takes four more.
    const QStringList expectedLines = BoxText(kLiteralReport, lines).split("\r\n");
    QCOMPARE(expectedLines.size(), 4);
    QCOMPARE(expectedLines[0].size(), 303);
    QCOMPARE(expectedLines[1].size(), 303);
    QCOMPARE(expectedLines[2].size(), 307);

    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QVERIFY(!fBoxes.Boxes[0].Error);
    QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
    QCOMPARE(fBoxes.Boxes[0].Text, BoxText(kLiteralReport, lines));
    QCOMPARE(ReadBytes(OutputPath()), FileBytes(kLiteralReport, lines));
    QCOMPARE(FileMode(OutputPath()), 0640u);
  }

  void outputThatCannotBeCreated() {
    auto form = NewForm(MakeDatabase(bkSQLite).Export);
    // "output.txt" is a directory: the report box first, then the error.
    QVERIFY(QDir(fDir->path()).mkdir("output.txt"));
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{2});
    QVERIFY(!fBoxes.Boxes[0].Error);
    QVERIFY(fBoxes.Boxes[1].Error);
    QCOMPARE(fBoxes.Boxes[1].Text, "Cannot create file \"" + OutputPath() + "\". " + SystemMessage(EISDIR) + ".");
    QVERIFY(QFileInfo(OutputPath()).isDir());

    // A current directory that is gone: nothing can be created there.
    QTemporaryDir gone;
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(QDir().rmdir(gone.path()));
    Export(*form);
    QCOMPARE(fBoxes.Boxes.size(), size_t{2});
    QVERIFY(fBoxes.Boxes[1].Error);
    // No full path can be made without a current directory: the name as given.
    QCOMPARE(fBoxes.Boxes[1].Text, "Cannot create file \"output.txt\". " + SystemMessage(ENOENT) + ".");
    QVERIFY(form->isEnabled());
  }

  // "output.txt" a link: the report goes into the file it names and the
  // link stays. A named pipe: refused without blocking, left as it was.
  void outputFileThatIsALinkOrAPipe() {
    const UnicodeString db = MakeDatabase(bkSQLite).Export;
    {
      userfiles::TTempDir dir;
      QCOMPARE(::mkdir((dir / "reports").c_str(), 0755), 0);
      userfiles::WriteBytes(dir / "reports/march.txt", "earlier report\r\n");
      QCOMPARE(::symlink("reports/march.txt", (dir / "output.txt").c_str()), 0);
      const std::string failure = ExportIn(dir.Path(), db, std::nullopt, {});
      QVERIFY2(failure.empty(), ("link: " + failure).c_str());
      QCOMPARE(userfiles::ReadBytes(dir / "reports/march.txt"), UnicodeToAnsi(Expected({8})));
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
    if (const std::string reason = userfiles::CannotActAsNobody(); !reason.empty()) TRAMOVIX_QCANNOT_RUN(reason);
    const userfiles::TUser nobody = *userfiles::Nobody();
    const userfiles::TUser root{0, 0};
    const UnicodeString db = MakeDatabase(bkSQLite).Export;
    // The database where 'nobody' may read it.
    QVERIFY(::chmod(fDir->path().toLocal8Bit().constData(), 0755) == 0);
    for (const std::string& name : userfiles::Entries(fDir->path().toStdString()))
      QVERIFY(userfiles::GiveTo(fDir->path().toStdString() + "/" + name, nobody));
    const struct {
      const char* Name;
      userfiles::TUser FileOwner;
      mode_t FileMode;
      mode_t DirMode;
      int Error;  // 0: the export succeeds
    } cases[] = {
        {"another user's file", root, 0644, 0755, EACCES},
        {"own read-only file", nobody, 0444, 0755, EACCES},
        {"own file in a read-only directory", nobody, 0644, 0555, 0},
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
          c.Error ? "Cannot create file \"" + Q(output) + "\". " + SystemMessage(c.Error) + "." : QString();
      const std::string failure = ExportIn(dir.Path(), db, nobody, error);
      QVERIFY2(failure.empty(), (c.Name + std::string(": ") + failure).c_str());
      const std::string expected = c.Error ? "earlier report\r\n" : UnicodeToAnsi(Expected({8}));
      QCOMPARE(userfiles::ReadBytes(output), expected);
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
      TRAMOVIX_QCANNOT_RUN("cannot mount a small tmpfs here (needs root); the full-disk case is not run");
    struct TUnmount {
      QString Path;
      ~TUnmount() { umount(Path.toLocal8Bit().constData()); }
    } unmountAtEnd{disk};
    WriteBytes(disk + "/output.txt", "earlier report\r\n");
    auto form = NewForm(MakeDatabase(bkSQLite).Export);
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
