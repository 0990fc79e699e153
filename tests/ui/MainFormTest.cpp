// The main window: controls and layout, the period presets as the user
// drives them, the station boxes' typing limit, the application title and
// the default error display.

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Main.h"
#include "PeriodPresets.h"
#include "UiTestSupport.h"

class MainFormTest : public QObject {
  Q_OBJECT

  QTemporaryDir fDir;
  std::unique_ptr<TApplication> fApp;
  TRecordingBoxes fBoxes;

  std::unique_ptr<TMainForm> NewForm() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    const bool exposed = QTest::qWaitForWindowExposed(form.get());
    [&] { QVERIFY2(exposed, "the window was not exposed"); }();  // fails the case; the window is still returned
    return form;
  }

  // The user picks an entry with the keyboard, the way a list tells
  // `activated` for each step.
  static void Choose(QComboBox* list, int index) {
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), index);
  }

  static TDateTime DayShown(TDateTimePicker* picker) { return DateOf(picker->DateTime()); }

  static void VerifyDesignTimeOfDay(TDateTimePicker* picker) {
    const auto p = DecodeDateTime(picker->DateTime());
    QCOMPARE(p.Hour, 7);
    QCOMPARE(p.Minute, 52);
    QCOMPARE(p.Second, 59);
    QCOMPARE(p.MSec, 713);
  }

 private slots:
  void init() {
    QVERIFY(fDir.isValid());
    fApp = std::make_unique<TApplication>(FromQString(fDir.path() + "/TRAMOVIX"));
    fBoxes.Boxes.clear();
    fApp->SetMessageBoxes(&fBoxes);
  }
  void cleanup() { fApp.reset(); }

  void windowSettings() {
    auto form = NewForm();
    QCOMPARE(form->objectName(), QStringLiteral("MainForm"));
    QCOMPARE(form->windowTitle(), QStringLiteral("TRAMOVIX-Export für OrvellaDB"));
    QCOMPARE(form->size(), QSize(546, 334));
    QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(form->Label5->font().pixelSize(), 11);
    QVERIFY(!QFontInfo(form->font()).family().isEmpty());
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    for (const int s : {16, 24, 32, 48, 256}) QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    QVERIFY((form->geometry().center() - screenCentre).manhattanLength() <= 2);
  }

  void controlsAndCaptions() {
    auto form = NewForm();
    QCOMPARE(form->pcMain->count(), 2);
    QCOMPARE(form->pcMain->tabText(0), QStringLiteral("Zeitraum"));
    QCOMPARE(form->pcMain->tabText(1), QStringLiteral("Parameter"));
    QCOMPARE(form->pcMain->widget(0), form->tsPeriod);
    QCOMPARE(form->pcMain->widget(1), form->tsParameter);
    const std::pair<QLabel*, const char*> labels[] = {
        {form->Label1, "Auswahl:"},
        {form->Label2, "Erster Tag:"},
        {form->Label3, "Letzter Tag:"},
        {form->Label4, "Datenbankverbindung:"},
        {form->Label5, "Meldender/ausstrahlender Sender (SNDMELD/SENDER):"}};
    for (const auto& [label, caption] : labels) QCOMPARE(label->text(), QString::fromUtf8(caption));
    QCOMPARE(form->btnExport->text(), QStringLiteral("Export erstellen"));

    QStringList entries;
    for (int i = 0; i < form->cbPeriod->count(); ++i) entries << form->cbPeriod->itemText(i);
    QCOMPARE(entries, QStringList({"Alle", "Heute", "Diese Woche", "Dieser Monat", "Dieses Quartal", "Dieses Jahr",
                                   "Gestern", "Letzte Woche", "Letzter Monat", "Letztes Quartal", "Letztes Jahr",
                                   "Benutzerdefiniert"}));
    QVERIFY(!form->cbPeriod->isEditable());
    QVERIFY(form->cbPeriod->maxVisibleItems() >= 12);

    for (TDateTimePicker* picker : {form->dtpFirstDay, form->dtpLastDay}) {
      QVERIFY(picker->calendarPopup());
      QCOMPARE(picker->displayFormat(), QLocale().dateFormat(QLocale::LongFormat));
    }
    QCOMPARE(form->edSNDMELD->MaxLength(), 7);
    QCOMPARE(form->edSENDER->MaxLength(), 7);
    QCOMPARE(form->edConnectionString->MaxLength(), 0);

    // Tab order within each page.
    QCOMPARE(form->cbPeriod->nextInFocusChain(), form->dtpFirstDay);
    QCOMPARE(form->edConnectionString->nextInFocusChain(), form->edSNDMELD);
    QCOMPARE(form->edSNDMELD->nextInFocusChain(), form->edSENDER);
  }

  void geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("atStart");
    QTest::addColumn<QRect>("enlarged");  // at 800 x 600
    QTest::newRow("pcMain") << "pcMain" << QRect(3, 3, 540, 297) << QRect(3, 3, 794, 563);
    QTest::newRow("btnExport") << "btnExport" << QRect(3, 306, 540, 25) << QRect(3, 572, 794, 25);
    // Labels are checked apart: they widen to their caption in fonts wider than Tahoma.
    const std::tuple<const char*, QRect> fixed[] = {
        {"cbPeriod", {125, 14, 197, 21}},  {"dtpFirstDay", {125, 47, 197, 21}},
        {"dtpLastDay", {125, 74, 197, 21}}, {"edConnectionString", {8, 31, 513, 21}},
        {"edSNDMELD", {355, 69, 80, 21}},  {"edSENDER", {441, 69, 80, 21}}};
    for (const auto& [name, rect] : fixed) QTest::newRow(name) << name << rect << rect;
  }

  void geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, atStart);
    QFETCH(QRect, enlarged);
    auto form = NewForm();
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), atStart);
    form->resize(800, 600);
    QCOMPARE(form->size(), QSize(800, 600));
    QCOMPARE(control->geometry(), enlarged);
  }

  void labelsKeepTheirPlaceAndShowTheWholeCaption() {
    auto form = NewForm();
    const std::tuple<QLabel*, QRect> labels[] = {
        {form->Label1, {11, 17, 44, 13}}, {form->Label2, {11, 50, 54, 13}}, {form->Label3, {11, 77, 59, 13}},
        {form->Label4, {8, 12, 110, 13}}, {form->Label5, {8, 72, 267, 13}}};
    for (int round = 0; round < 2; ++round) {
      for (const auto& [label, table] : labels) {
        const QRect r = label->geometry();
        QCOMPARE(r.topLeft(), table.topLeft());
        QCOMPARE(r.height(), 13);
        QVERIFY(r.width() >= table.width());
        QVERIFY(r.width() >= label->fontMetrics().horizontalAdvance(label->text()));
      }
      // Neither the controls beside them nor a resize move them.
      QVERIFY(form->Label1->geometry().right() < form->cbPeriod->x());
      QVERIFY(form->Label5->geometry().right() < form->edSNDMELD->x());
      form->resize(800, 600);
    }
  }

  void startsOnPeriodPageWithAllAndTheDesignDate() {
    auto form = NewForm();
    QCOMPARE(form->pcMain->currentWidget(), form->tsPeriod);
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppAll));
    QCOMPARE(form->cbPeriod->currentText(), QStringLiteral("Alle"));
    for (TDateTimePicker* picker : {form->dtpFirstDay, form->dtpLastDay}) {
      QCOMPARE(picker->date(), QDate(2013, 9, 30));
      QCOMPARE(picker->text(), QLocale().toString(QDate(2013, 9, 30), QLocale::LongFormat));
      VerifyDesignTimeOfDay(picker);
    }
    QVERIFY(fBoxes.Boxes.empty());
  }

  void presetChosenByTheUserFillsThePickersAndStaysShown() {
    auto form = NewForm();
    for (int index = ppToday; index <= ppLastYear; ++index) {
      // The window reads the clock itself: its period is that of the day
      // before the choice or, should midnight pass meanwhile, of the day after.
      const TDateTime before = Date();
      Choose(form->cbPeriod, index);
      const TDateTime after = Date();
      const TDateTime first = DayShown(form->dtpFirstDay), last = DayShown(form->dtpLastDay);
      const auto shows = [&](const std::optional<TPeriod>& p) { return p && p->FirstDay == first && p->LastDay == last; };
      QVERIFY2(shows(PresetPeriod(index, before)) || shows(PresetPeriod(index, after)),
               qPrintable(form->cbPeriod->itemText(index)));
      // Filling the pickers is no user's edit: the preset stays.
      QCOMPARE(form->cbPeriod->currentIndex(), index);
      VerifyDesignTimeOfDay(form->dtpFirstDay);
      VerifyDesignTimeOfDay(form->dtpLastDay);
    }
    // "Alle" and "Benutzerdefiniert" leave the dates alone.
    const TDateTime first = form->dtpFirstDay->DateTime(), last = form->dtpLastDay->DateTime();
    for (const int index : {int(ppCustom), int(ppAll)}) {
      Choose(form->cbPeriod, index);
      QCOMPARE(form->dtpFirstDay->DateTime(), first);
      QCOMPARE(form->dtpLastDay->DateTime(), last);
    }
    QVERIFY(fBoxes.Boxes.empty());
  }

  void userDateEditSelectsCustom() {
    auto form = NewForm();
    // From "Alle", in the first picker: the user steps the year up.
    form->dtpFirstDay->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(form->dtpFirstDay, Qt::Key_Up);
    QCOMPARE(form->dtpFirstDay->date(), QDate(2014, 9, 30));
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppCustom));
    VerifyDesignTimeOfDay(form->dtpFirstDay);
    // From a preset, in the second picker; the other date stays.
    Choose(form->cbPeriod, ppLastMonth);
    const TDateTime first = form->dtpFirstDay->DateTime();
    const QDate lastBefore = form->dtpLastDay->date();
    form->dtpLastDay->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(form->dtpLastDay, Qt::Key_Down);
    QCOMPARE(form->dtpLastDay->date(), lastBefore.addYears(-1));
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppCustom));
    QCOMPARE(form->dtpFirstDay->DateTime(), first);
  }

  void stationBoxesLimitOnlyWhatTheUserTypes() {
    auto form = NewForm();
    form->pcMain->setCurrentWidget(form->tsParameter);
    TEdit* box = form->edSNDMELD;
    box->SetText(u"ABCDEFGHI");  // longer than the limit, set by the program
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGHI"));
    box->setFocus();
    box->end(false);
    QTest::keyClick(box, Qt::Key_X);
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGHI"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGH"));
    QTest::keyClick(box, Qt::Key_Y);
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGH"));
    box->selectAll();
    QTest::keyClicks(box, "123456789");
    QCOMPARE(box->text(), QStringLiteral("1234567"));
    // A paste keeps what fits.
    box->setText("12345");
    box->end(false);
    QGuiApplication::clipboard()->setText("ABCDEF");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABCDEF"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("12345AB"));
    // Pasting over a selection of a long program-set text fills up to 7.
    box->SetText(u"ABCDEFGHI");
    box->setSelection(1, 3);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("AAEFGHI"));
    // The connection string has no limit.
    const QString longText(300, QLatin1Char('c'));
    QTest::keyClicks(form->edConnectionString, longText);
    QCOMPARE(form->edConnectionString->text(), longText);
  }

  void exportButtonStartsTheExport() {
    // With no connection string the export fails at once: an empty string
    // names no stored connection definition. Its error reaches the default
    // display and the window stays usable.
    auto form = NewForm();
    form->edConnectionString->SetText(u"");  // an earlier case may have left one in the settings file
    QTest::mouseClick(form->btnExport, Qt::LeftButton);
    QCOMPARE(fBoxes.Boxes.size(), size_t{1});
    QVERIFY(fBoxes.Boxes[0].Error);
    QCOMPARE(fBoxes.Boxes[0].Caption, QStringLiteral("Tramovix"));
    QCOMPARE(fBoxes.Boxes[0].Text, QStringLiteral("Connection definition \"\" is not found."));
    QVERIFY(form->isEnabled());
  }

  void handlerExceptionsShowOneErrorBox_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");  // empty: no box
    QTest::newRow("full stop added") << 0 << "Kaputt" << "Kaputt.";
    QTest::newRow("no second full stop") << 0 << "Schon zu Ende." << "Schon zu Ende.";
    QTest::newRow("below '.' nothing added") << 0 << "Hilfe!" << "Hilfe!";
    QTest::newRow("closing parenthesis") << 0 << "Fehler (42)" << "Fehler (42)";
    QTest::newRow("umlaut counts as above") << 0 << "Datei fehlt: Größe" << "Datei fehlt: Größe.";
    QTest::newRow("empty message") << 0 << "" << "";
    QTest::newRow("EAbort shows nothing") << 1 << "Operation aborted" << "";
    QTest::newRow("standard exception") << 2 << "out of range" << "out of range.";
    // Neither an Exception nor a std::exception: still one box, and the loop goes on.
    QTest::newRow("unknown exception") << 3 << "" << "Unknown exception.";
  }

  void handlerExceptionsShowOneErrorBox() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const UnicodeString text = FromQString(message);
    QPushButton button;
    int runs = 0;
    ConnectHandler(&button, &QPushButton::clicked, &button, [&] {
      ++runs;
      if (kind == 0) throw Exception(text);
      if (kind == 1) throw EAbort();
      if (kind == 2) throw std::out_of_range(message.toStdString());
      throw 42;
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);  // the loop went on
    QCOMPARE(runs, 2);
    if (kind == 1) {
      QVERIFY(fBoxes.Boxes.empty());
      return;
    }
    QCOMPARE(int(fBoxes.Boxes.size()), 2);
    for (const auto& box : fBoxes.Boxes) {
      QVERIFY(box.Error);
      QCOMPARE(box.Caption, QStringLiteral("Tramovix"));
      QCOMPARE(box.Text, shown.isEmpty() ? message : shown);
    }
  }

  void applicationTitleFromProgramFile_data() {
    QTest::addColumn<QString>("exeName");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << "/opt/tramovix/TRAMOVIX" << "Tramovix";
    QTest::newRow("first dot cuts") << "/x/My.Export.exe" << "My";
    QTest::newRow("dot in directory") << "/a.b/TOOL" << "Tool";
    QTest::newRow("starts with dot") << "/x/.hidden" << "";
    QTest::newRow("umlauts") << QString::fromUtf8("/x/ÄRGER.bin") << QString::fromUtf8("Ärger");
    QTest::newRow("first character outside BMP")
        << QString::fromUtf8("/x/\U0001D400BC") << QString::fromUtf8("\U0001D400bc");
    QTest::newRow("no directory") << "PLAIN" << "Plain";
  }

  void applicationTitleFromProgramFile() {
    QFETCH(QString, exeName);
    QFETCH(QString, title);
    QCOMPARE(ToQString(TApplication::TitleFromExeName(FromQString(exeName))), title);
  }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
