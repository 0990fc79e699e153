// The main window: controls and layout in the window's font and in the
// fallback font, whole dates in the pickers, the tab order, the period
// presets as the user drives them, dates that change only by intent, the
// station boxes' typing limit, the application title and the default error
// display.

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTabBar>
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

  // Builds a window with the given font file, shows it and waits until the platform reports it
  // exposed, so geometry and focus checks see a laid-out window. Each caller gets sole ownership
  // of the form, which is destroyed at the end of that case.
  std::unique_ptr<TMainForm> NewForm(const QString& fontFile = WindowFontFile) {
    auto form = std::make_unique<TMainForm>(nullptr, fontFile);
    form->show();
    const bool exposed = QTest::qWaitForWindowExposed(form.get());
    // QVERIFY2 returns from the function it sits in, so the lambda gives it a void function to
    // return from; a failure is recorded but NewForm still reaches its own return.
    [&] { QVERIFY2(exposed, "the window was not exposed"); }();  // fails the case; the window is still returned
    return form;
  }

  // The font files the tests name: the real one, and three that hold no font.
  enum TFontCase { fcTahoma, fcMissing, fcNoFont, fcEmptyPath };
  // Files live in the test object's temporary directory, which lasts for the whole run, so a path
  // from one case still exists in later ones. fcMissing never creates its file. fcEmptyPath, like
  // any unknown case, yields an empty path.
  QString FontFile(int fontCase) {
    switch (fontCase) {
      case fcTahoma:
        return WindowFontFile;
      case fcMissing:
        return fDir.path() + "/no-such-font.ttf";
      case fcNoFont:
        // The file is rewritten on every call with a short text line, so a file by that name
        // exists but holds no font data.
        WriteBytes(fDir.path() + "/not-a-font.ttf", "[Database]\r\n");
        return fDir.path() + "/not-a-font.ttf";
      default:
        return QString();
    }
  }
  // Shared by the data functions that only compare the real font with the fallback; the file
  // without a font and the empty path are covered in everyControlTakesTheWindowFont alone.
  static void AddFontRows() {
    QTest::addColumn<int>("fontCase");
    QTest::newRow("Tahoma") << int(fcTahoma);
    QTest::newRow("fallback") << int(fcMissing);
  }

  // The long date formats the pickers must show whole.
  static const std::vector<QLocale>& DateLocales() {
    // A function-local static, so the list is built once on first use and the reference stays
    // valid for every data row that copies from it.
    static const std::vector<QLocale> locales = {QLocale(QLocale::German, QLocale::Germany),
                                                 QLocale(QLocale::English, QLocale::UnitedStates),
                                                 QLocale(QLocale::French, QLocale::France)};
    return locales;
  }

  // The controls of the window, with the page tabs and the pickers'
  // calendars.
  static std::vector<QWidget*> Controls(TMainForm* form) {
    // The form itself is included, so the window's own font is checked along with its children's.
    // The calendars are separate popup widgets, which is why they are listed apart from the
    // pickers.
    return {form,
            form->pcMain,
            form->pcMain->tabBar(),
            form->btnExport,
            form->Label1,
            form->Label2,
            form->Label3,
            form->cbPeriod,
            form->dtpFirstDay,
            form->dtpFirstDay->calendarWidget(),
            form->dtpLastDay,
            form->dtpLastDay->calendarWidget(),
            form->Label4,
            form->edConnectionString,
            form->Label5,
            form->edSNDMELD,
            form->edSENDER};
  }

  // Width in which a picker shows its text unscrolled: its line edit keeps
  // 2 pixels between its edge and its text on each side, and the cursor
  // takes one pixel behind the text.
  static int PickerTextRoom(TDateTimePicker* picker) {
    auto* edit = picker->findChild<QLineEdit*>();
    // For example, a contents width of 180 leaves 180 - 4 - 1 = 175 pixels for the date text. A
    // picker without a line edit gives 0, so any width check against it fails.
    return edit ? edit->contentsRect().width() - 2 * 2 - 1 : 0;
  }

  // Focus is read from the application, not from the form, so a focus that leaves the window shows
  // up as a wrong widget or as null.
  static QWidget* Focused() { return QApplication::focusWidget(); }

  // The user picks an entry with the keyboard, the way a list tells
  // `activated` for each step.
  static void Choose(QComboBox* list, int index) {
    // Home first, so the walk always starts at row 0 whatever was chosen before; each Down then
    // moves one row and emits activated, as a user's keystrokes would.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    // Confirms the keystrokes reached the list; if the window was not focusable, the count of Down
    // presses would not match the row.
    QCOMPARE(list->currentIndex(), index);
  }

  // The time of day is stripped, so the day can be compared with the whole days PresetPeriod
  // returns.
  static TDateTime DayShown(TDateTimePicker* picker) { return DateOf(picker->DateTime()); }

  // The pickers keep the time of day from the window's design, 07:52:59.713, so any change that
  // rewrites the time along with the date fails here.
  static void VerifyDesignTimeOfDay(TDateTimePicker* picker) {
    const auto p = DecodeDateTime(picker->DateTime());
    QCOMPARE(p.Hour, 7);
    QCOMPARE(p.Minute, 52);
    QCOMPARE(p.Second, 59);
    QCOMPARE(p.MSec, 713);
  }

 private slots:
  // Each case gets a new application object, named after a file in the temporary directory; as the
  // title rows below show, that file name yields the caption the error boxes are expected to
  // carry.
  void init() {
    QVERIFY(fDir.isValid());
    fApp = std::make_unique<TApplication>(FromQString(fDir.path() + "/TRAMOVIX"));
    // The recorder collects the message boxes in place of showing them; clearing it keeps the box
    // counts of one case from leaking into the next.
    fBoxes.Boxes.clear();
    fApp->SetMessageBoxes(&fBoxes);
  }
  void cleanup() {
    // The application goes first, before the next init builds a new one. The default locale is
    // reset because several cases change it before they create the window.
    fApp.reset();
    QLocale::setDefault(QLocale::system());
  }

  void windowSettings() {
    auto form = NewForm();
    QCOMPARE(form->objectName(), QStringLiteral("MainForm"));
    QCOMPARE(form->windowTitle(), QStringLiteral("TRAMOVIX-Export für OrvellaDB"));
    // The design size; the enlarged rows of the geometry test start from it.
    QCOMPARE(form->size(), QSize(546, 334));
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    // Each size is named in the failure text, so a missing icon size is identified.
    for (const int s : {16, 24, 32, 48, 256}) QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // The window's centre may lie up to 2 pixels from the screen's, counting x and y together, to
    // allow for halving odd sizes.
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
    // At least 12 visible rows, so all twelve entries show without scrolling.
    QVERIFY(form->cbPeriod->maxVisibleItems() >= 12);

    for (TDateTimePicker* picker : {form->dtpFirstDay, form->dtpLastDay}) {
      QVERIFY(picker->calendarPopup());
      // The pickers follow the default locale's long date format at the time the window is built,
      // not a fixed pattern.
      QCOMPARE(picker->displayFormat(), QLocale().dateFormat(QLocale::LongFormat));
    }
    QCOMPARE(form->edSNDMELD->MaxLength(), 7);
    QCOMPARE(form->edSENDER->MaxLength(), 7);
    // A limit of 0 means no limit, which stationBoxesLimitOnlyWhatTheUserTypes checks with 300
    // typed characters.
    QCOMPARE(form->edConnectionString->MaxLength(), 0);

    // Tab order within each page.
    QCOMPARE(form->cbPeriod->nextInFocusChain(), form->dtpFirstDay);
    // Only the steps inside each page are checked here; tabWalksThePageThenTheButton walks the
    // whole cycle with the keyboard.
    QCOMPARE(form->edConnectionString->nextInFocusChain(), form->edSNDMELD);
    QCOMPARE(form->edSNDMELD->nextInFocusChain(), form->edSENDER);
  }

  void geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("atStart");
    QTest::addColumn<QRect>("enlarged");  // at 800 x 600
    // At 800 x 600 the page control grows by 254 pixels in width (540 to 794) and 266 in height
    // (297 to 563), and the button moves down by the same 266 (306 to 572) while keeping its
    // height.
    QTest::newRow("pcMain") << "pcMain" << QRect(3, 3, 540, 297) << QRect(3, 3, 794, 563);
    QTest::newRow("btnExport") << "btnExport" << QRect(3, 306, 540, 25) << QRect(3, 572, 794, 25);
    // Labels are checked apart: they size to their caption.
    const std::tuple<const char*, QRect> fixed[] = {
        {"cbPeriod", {125, 14, 197, 21}},  {"dtpFirstDay", {125, 47, 197, 21}},
        {"dtpLastDay", {125, 74, 197, 21}}, {"edConnectionString", {8, 31, 513, 21}},
        {"edSNDMELD", {355, 69, 80, 21}},  {"edSENDER", {441, 69, 80, 21}}};
    // The controls inside the pages are anchored top-left, so their enlarged rectangle equals
    // their starting one.
    for (const auto& [name, rect] : fixed) QTest::newRow(name) << name << rect << rect;
  }

  void geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, atStart);
    QFETCH(QRect, enlarged);
    auto form = NewForm();
    // Controls are found by object name, so the row names must match the widgets' object names.
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), atStart);
    // The size is checked next, since a window manager might not grant the requested size and the
    // enlarged rectangles assume exactly 800 x 600.
    form->resize(800, 600);
    QCOMPARE(form->size(), QSize(800, 600));
    QCOMPARE(control->geometry(), enlarged);
  }

  void everyControlTakesTheWindowFont_data() {
    QTest::addColumn<int>("fontCase");
    QTest::newRow("Tahoma from its file") << int(fcTahoma);
    QTest::newRow("missing file") << int(fcMissing);
    QTest::newRow("file without a font") << int(fcNoFont);
    QTest::newRow("no file named") << int(fcEmptyPath);
  }

  void everyControlTakesTheWindowFont() {
    QFETCH(int, fontCase);
    // The fallback is the system font, the one the toolkit gives every
    // widget by itself.
    const QString expected = fontCase == fcTahoma ? QStringLiteral("Tahoma") : QFontInfo(QApplication::font()).family();
    // Without this guard the fallback rows would pass even if the system font were the real font
    // itself, and the check would prove nothing.
    if (fontCase != fcTahoma) QVERIFY(expected != QStringLiteral("Tahoma"));
    auto form = NewForm(FontFile(fontCase));
    for (QWidget* control : Controls(form.get())) {
      QVERIFY(control);
      // QFontInfo reports the font actually resolved, not the one requested, so a family that
      // failed to load shows as the substitute.
      const QFontInfo resolved(control->font());
      QVERIFY2(resolved.family() == expected, qPrintable(control->objectName() + ": " + resolved.family()));
      // Both fonts must come out at 11 pixels, so switching to the fallback changes the face but
      // not the size.
      QVERIFY2(resolved.pixelSize() == 11, qPrintable(control->objectName()));
    }
  }

  void labelsSizeToTheirCaptionAndKeepTheirPlace_data() { AddFontRows(); }

  void labelsSizeToTheirCaptionAndKeepTheirPlace() {
    QFETCH(int, fontCase);
    auto form = NewForm(FontFile(fontCase));
    const std::tuple<QLabel*, QPoint, QWidget*> labels[] = {
        {form->Label1, {11, 17}, form->cbPeriod},   {form->Label2, {11, 50}, form->dtpFirstDay},
        {form->Label3, {11, 77}, form->dtpLastDay}, {form->Label4, {8, 12}, nullptr},
        {form->Label5, {8, 72}, form->edSNDMELD}};
    // The first round checks the window as built, the second after the resize at the end of the
    // first round.
    for (int round = 0; round < 2; ++round) {
      for (const auto& [label, topLeft, beside] : labels) {
        const QRect r = label->geometry();
        const QFontMetricsF metrics(label->font());
        QCOMPARE(r.topLeft(), topLeft);
        // The caption's width, the last fraction of a pixel included.
        QCOMPARE(r.width(), qCeil(metrics.horizontalAdvance(label->text())));
        // At least 13 pixels and never lower than the font's line height, so the caption is not
        // clipped at the bottom.
        QVERIFY(r.height() >= 13 && r.height() >= metrics.height());
        // The control beside a label never covers it.
        if (beside) QVERIFY(r.right() < beside->x());
      }
      form->resize(800, 600);  // a resize moves none of them
    }
    // Measured with this Tahoma.
    if (fontCase == fcTahoma) QCOMPARE(form->Label5->width(), 272);
  }

  void fallbackFontWidensOnlyTheListAndThePickers_data() {
    QTest::addColumn<QLocale>("locale");
    for (const QLocale& locale : DateLocales()) QTest::newRow(qPrintable(locale.name())) << locale;
  }

  void fallbackFontWidensOnlyTheListAndThePickers() {
    QFETCH(QLocale, locale);
    // Set before the window is built, because the pickers take their display format from the
    // default locale when they are created.
    QLocale::setDefault(locale);
    auto form = NewForm(FontFile(fcMissing));
    // The three share one width, never below the design's.
    const int width = form->dtpFirstDay->width();
    QVERIFY(width >= 197);
    const std::tuple<QWidget*, QRect> fixed[] = {
        {form->pcMain, {3, 3, 540, 297}},
        {form->btnExport, {3, 306, 540, 25}},
        {form->cbPeriod, {125, 14, width, 21}},
        {form->dtpFirstDay, {125, 47, width, 21}},
        {form->dtpLastDay, {125, 74, width, 21}},
        {form->edConnectionString, {8, 31, 513, 21}},
        {form->edSNDMELD, {355, 69, 80, 21}},
        {form->edSENDER, {441, 69, 80, 21}}};
    for (const auto& [control, rect] : fixed) QCOMPARE(control->geometry(), rect);
    // Still on the page.
    QVERIFY(form->dtpFirstDay->geometry().right() < form->tsPeriod->width());
  }

  void pickersShowEveryDateWhole_data() {
    QTest::addColumn<int>("fontCase");
    QTest::addColumn<QLocale>("locale");
    // Six rows: each font with each of the three locales.
    for (const int fontCase : {int(fcTahoma), int(fcMissing)})
      for (const QLocale& locale : DateLocales())
        QTest::newRow(qPrintable((fontCase == fcTahoma ? "Tahoma " : "fallback ") + locale.name()))
            << fontCase << locale;
  }

  void pickersShowEveryDateWhole() {
    QFETCH(int, fontCase);
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    auto form = NewForm(FontFile(fontCase));
    const QString format = locale.dateFormat(QLocale::LongFormat);
    // In Tahoma the design holds for these locales.
    if (fontCase == fcTahoma) QCOMPARE(form->dtpFirstDay->width(), 197);
    for (TDateTimePicker* picker : {form->dtpFirstDay, form->dtpLastDay}) {
      QCOMPARE(picker->displayFormat(), format);
      // Measured in the line edit's font, the one that draws the text, not the picker's own.
      const QFontMetrics metrics(picker->findChild<QLineEdit*>()->font());
      const int room = PickerTextRoom(picker);
      QDate longest;
      int longestWidth = 0;
      // Every day from 2013 to 2035 is rendered, so all weekday and month names and all day
      // numbers occur; the widest text is kept, and on a tie the earliest day keeps it.
      for (QDate day(2013, 1, 1); day.year() <= 2035; day = day.addDays(1)) {
        const int width = metrics.horizontalAdvance(locale.toString(day, format));
        if (width > longestWidth) {
          longest = day;
          longestWidth = width;
        }
      }
      const QString text = locale.toString(longest, format);
      // The failure text gives the text, its width and the room, so the overflow can be read
      // directly.
      QVERIFY2(longestWidth <= room, qPrintable(QStringLiteral("%1: %2 > %3").arg(text).arg(longestWidth).arg(room)));
      // The picker shows that very text.
      picker->setDate(longest);
      // Setting that day and reading the text back proves the picker renders with the very format
      // that was measured.
      QCOMPARE(picker->text(), text);
    }
  }

  void noCaptionIsCut_data() { AddFontRows(); }

  void noCaptionIsCut() {
    QFETCH(int, fontCase);
    auto form = NewForm(FontFile(fontCase));
    // Every entry of the list, in the list's text area.
    QStyleOptionComboBox option;
    option.initFrom(form->cbPeriod);
    // The edit field sub-control is the area where the current entry's text is drawn, which leaves
    // out the frame and the arrow.
    const QRect listText =
        form->cbPeriod->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                form->cbPeriod);
    for (int i = 0; i < form->cbPeriod->count(); ++i)
      QVERIFY2(form->cbPeriod->fontMetrics().horizontalAdvance(form->cbPeriod->itemText(i)) <= listText.width(),
               qPrintable(form->cbPeriod->itemText(i)));
    // The page tabs and the button.
    const QTabBar* tabs = form->pcMain->tabBar();
    // Tab captions and the button caption must be strictly narrower than their rectangle, leaving
    // at least one pixel to spare.
    for (int i = 0; i < tabs->count(); ++i)
      QVERIFY(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) < tabs->tabRect(i).width());
    QVERIFY(form->btnExport->fontMetrics().horizontalAdvance(form->btnExport->text()) < form->btnExport->width());
  }

  void tabWalksThePageThenTheButton_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("chain");  // after the page tabs, before the button
    QTest::newRow("Zeitraum") << 0 << QStringList{"cbPeriod", "dtpFirstDay", "dtpLastDay"};
    QTest::newRow("Parameter") << 1 << QStringList{"edConnectionString", "edSNDMELD", "edSENDER"};
  }

  void tabWalksThePageThenTheButton() {
    QFETCH(int, page);
    QFETCH(QStringList, chain);
    auto form = NewForm();
    form->activateWindow();
    // Key presses only move focus in the active window, so the case waits for activation before
    // sending any keys.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->pcMain->setCurrentIndex(page);
    QTabBar* tabs = form->pcMain->tabBar();
    // The walk starts on the page tabs, as if the user had tabbed onto them.
    tabs->setFocus(Qt::TabFocusReason);
    QCOMPARE(Focused(), tabs);
    std::vector<QWidget*> stops;
    for (const QString& name : chain) stops.push_back(form->findChild<QWidget*>(name));
    stops.push_back(form->btnExport);
    // The page tabs are the last stop, so the forward walk must wrap around from the button to
    // where it began.
    stops.push_back(tabs);
    // One Tab per control, also per picker, round to the page tabs.
    for (QWidget* next : stops) {
      // Each key goes to whatever has focus, so a stop that swallowed Tab or moved focus twice
      // would fail at the next comparison.
      QTest::keyClick(Focused(), Qt::Key_Tab);
      QVERIFY2(Focused() == next, qPrintable(next->objectName() + " expected, focus on " +
                                             (Focused() ? Focused()->objectName() : QStringLiteral("nothing"))));
    }
    // And back the same way with Shift+Tab.
    stops.pop_back();
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
      QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
      QVERIFY2(Focused() == *it, qPrintable((*it)->objectName() + " expected, focus on " +
                                            (Focused() ? Focused()->objectName() : QStringLiteral("nothing"))));
    }
    QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(Focused(), tabs);
    // Walking through changed nothing.
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppAll));
    // The design date is still shown, so tabbing through the pickers did not step them.
    QCOMPARE(form->dtpFirstDay->date(), QDate(2013, 9, 30));
  }

  void leftAndRightMoveBetweenThePartsOfTheDate() {
    // The German long format gives the weekday, day, month and year parts that the steps below
    // expect.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto form = NewForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    TDateTimePicker* picker = form->dtpFirstDay;
    QCOMPARE(picker->text(), QStringLiteral("Montag, 30. September 2013"));
    // Arriving by Tab selects the picker's first part, the weekday, as a user would find it.
    form->cbPeriod->setFocus(Qt::TabFocusReason);
    // The key goes to the list, which must pass focus on to the first picker.
    QTest::keyClick(Focused(), Qt::Key_Tab);
    QCOMPARE(Focused(), picker);
    const auto* edit = picker->findChild<QLineEdit*>();
    // key, modifier-free; the part selected after it; the date after it
    const std::tuple<Qt::Key, const char*, QDate> steps[] = {
        {Qt::Key_Right, "30", {2013, 9, 30}},      {Qt::Key_Right, "September", {2013, 9, 30}},
        {Qt::Key_Up, "Oktober", {2013, 10, 30}},   {Qt::Key_Left, "30", {2013, 10, 30}},
        {Qt::Key_Down, "29", {2013, 10, 29}},      {Qt::Key_Right, "Oktober", {2013, 10, 29}},
        {Qt::Key_Right, "2013", {2013, 10, 29}},   {Qt::Key_Right, "Dienstag", {2013, 10, 29}},
        {Qt::Key_Left, "2013", {2013, 10, 29}},    {Qt::Key_Down, "2012", {2012, 10, 29}}};
    // Right and Left wrap around: Right from the year returns to the weekday, now Dienstag for 29
    // October 2013, and Left from the weekday goes back to the year.
    for (const auto& [key, selected, date] : steps) {
      QTest::keyClick(picker, key);
      QCOMPARE(edit->selectedText(), QString::fromUtf8(selected));
      QCOMPARE(picker->date(), date);
    }
    // The Up and Down steps were the user's edits, so the list switched from the preset to the
    // custom entry.
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppCustom));
    // Tab still leaves the picker after the part walk, so Left and Right did not take over focus
    // movement.
    QTest::keyClick(picker, Qt::Key_Tab);
    QCOMPARE(Focused(), form->dtpLastDay);
  }

  void aClickOrTheWheelChangesNoDate() {
    auto form = NewForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    for (TDateTimePicker* picker : {form->dtpFirstDay, form->dtpLastDay}) {
      QStyleOptionComboBox option;
      option.initFrom(picker);
      // Marked editable, as a picker with a calendar is laid out, so the arrow rectangle matches
      // its drop-down button.
      option.editable = true;
      const QRect button =
          picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker);
      QVERIFY(button.isValid());
      // Every pixel row, the lowest two included, every third column and the
      // last, outside the drop-down button.
      std::vector<int> columns;
      // Every third column keeps the number of clicks down; the last column is added because the
      // step of 3 may skip it.
      for (int x = 0; x < picker->width(); x += 3) columns.push_back(x);
      columns.push_back(picker->width() - 1);
      for (int y = 0; y < picker->height(); ++y) {
        for (const int x : columns) {
          const QPoint at(x, y);
          // The button is left out here because a click there opens the calendar; it is tested
          // below.
          if (button.contains(at)) continue;
          QTest::mouseClick(picker, Qt::LeftButton, {}, at);
          QVERIFY2(picker->date() == QDate(2013, 9, 30), qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
          // A click on the text must not open the calendar either.
          QVERIFY(!QApplication::activePopupWidget());
        }
      }
      // 120 is one wheel notch, 360 three; both directions are tried.
      for (const int delta : {120, -120, 360, -360}) {
        QWheelEvent wheel(QPointF(picker->rect().center()), picker->mapToGlobal(QPointF(picker->rect().center())),
                          QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &wheel);
        QCOMPARE(picker->date(), QDate(2013, 9, 30));
      }
      // The drop-down button opens the calendar; Escape closes it unchanged.
      QTest::mouseClick(picker, Qt::LeftButton, {}, button.center());
      QWidget* popup = QApplication::activePopupWidget();
      QVERIFY(popup && popup->findChild<QCalendarWidget*>());
      QTest::keyClick(popup->findChild<QCalendarWidget*>(), Qt::Key_Escape);
      // The popup is polled until it is gone, as closing it may not be immediate.
      QTRY_VERIFY(!QApplication::activePopupWidget());
      QCOMPARE(picker->date(), QDate(2013, 9, 30));
    }
    // None of the clicks, wheel steps or the opened calendar counted as a user's edit, so the
    // preset is unchanged.
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppAll));
  }

  void startsOnPeriodPageWithAllAndTheDesignDate() {
    auto form = NewForm();
    QCOMPARE(form->pcMain->currentWidget(), form->tsPeriod);
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppAll));
    QCOMPARE(form->cbPeriod->currentText(), QStringLiteral("Alle"));
    for (TDateTimePicker* picker : {form->dtpFirstDay, form->dtpLastDay}) {
      QCOMPARE(picker->date(), QDate(2013, 9, 30));
      // The shown text follows the default locale's long format, which cleanup resets to the
      // system locale.
      QCOMPARE(picker->text(), QLocale().toString(QDate(2013, 9, 30), QLocale::LongFormat));
      VerifyDesignTimeOfDay(picker);
    }
    // Building the window reported nothing.
    QVERIFY(fBoxes.Boxes.empty());
  }

  void presetChosenByTheUserFillsThePickersAndStaysShown() {
    auto form = NewForm();
    // The loop takes every row from ppToday to ppLastYear as a dated preset; "Alle" and
    // "Benutzerdefiniert" are tried after it.
    for (int index = ppToday; index <= ppLastYear; ++index) {
      // The window reads the clock itself: its period is that of the day
      // before the choice or, should midnight pass meanwhile, of the day after.
      const TDateTime before = Date();
      Choose(form->cbPeriod, index);
      const TDateTime after = Date();
      const TDateTime first = DayShown(form->dtpFirstDay), last = DayShown(form->dtpLastDay);
      // PresetPeriod gives no period for a preset without dates; such a result never matches the
      // pickers.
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
    // For example, a last day of 30 April stepped down becomes 30 April of the year before.
    QCOMPARE(form->dtpLastDay->date(), lastBefore.addYears(-1));
    QCOMPARE(form->cbPeriod->currentIndex(), int(ppCustom));
    QCOMPARE(form->dtpFirstDay->DateTime(), first);
  }

  void stationBoxesLimitOnlyWhatTheUserTypes() {
    auto form = NewForm();
    // The box is on the second page, which must be current for the box to be shown and take key
    // presses.
    form->pcMain->setCurrentWidget(form->tsParameter);
    TEdit* box = form->edSNDMELD;
    // A text set by the program is kept whole even though it is longer than the limit of 7.
    box->SetText(u"ABCDEFGHI");  // longer than the limit, set by the program
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGHI"));
    box->setFocus();
    // The cursor goes to the end without selecting, so the X is an insertion and not a
    // replacement.
    box->end(false);
    QTest::keyClick(box, Qt::Key_X);
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGHI"));
    // Deleting still works on an over-long text: 9 characters become 8.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGH"));
    // At 8 characters the box is still over the limit, so the Y is refused as well.
    QTest::keyClick(box, Qt::Key_Y);
    QCOMPARE(box->text(), QStringLiteral("ABCDEFGH"));
    box->selectAll();
    // Typing over the whole selection starts from an empty box and keeps the first 7 of the 9
    // characters.
    QTest::keyClicks(box, "123456789");
    QCOMPARE(box->text(), QStringLiteral("1234567"));
    // A paste keeps what fits.
    box->setText("12345");
    box->end(false);
    QGuiApplication::clipboard()->setText("ABCDEF");
    // The platform clipboard is checked first, so a failed clipboard is not taken for a wrong
    // paste.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABCDEF"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // "12345" leaves room for 2 of the 6 pasted characters: "12345" plus "AB".
    QCOMPARE(box->text(), QStringLiteral("12345AB"));
    // Pasting over a selection of a long program-set text fills up to 7.
    box->SetText(u"ABCDEFGHI");
    // Selecting 3 characters from position 1 marks "BCD"; removing it leaves "AEFGHI", 6
    // characters, so only "A" of the pasted text fits, giving "AAEFGHI".
    box->setSelection(1, 3);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("AAEFGHI"));
    // The connection string has no limit.
    const QString longText(300, QLatin1Char('c'));
    // Typed, not set, so the absence of a limit is tested on user input.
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
    // Exactly one box, so the error is not reported twice.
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
    // A full stop is added only when the last character sorts above '.'; '!' and ')' sort below
    // it, and the umlaut counts as above.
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
    // A bare button stands in for the window, so only the handler wrapper's error display is
    // tested.
    QPushButton button;
    int runs = 0;
    ConnectHandler(&button, &QPushButton::clicked, &button, [&] {
      ++runs;
      if (kind == 0) throw Exception(text);
      if (kind == 1) throw EAbort();
      if (kind == 2) throw std::out_of_range(message.toStdString());
      // An int is neither of the exception types above, which is the unknown case.
      throw 42;
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The second click shows the handler is still connected and the event loop survived the first
    // throw.
    QTest::mouseClick(&button, Qt::LeftButton);  // the loop went on
    QCOMPARE(runs, 2);
    // An abort produces no box at all.
    if (kind == 1) {
      QVERIFY(fBoxes.Boxes.empty());
      return;
    }
    QCOMPARE(int(fBoxes.Boxes.size()), 2);
    for (const auto& box : fBoxes.Boxes) {
      QVERIFY(box.Error);
      QCOMPARE(box.Caption, QStringLiteral("Tramovix"));
      // An empty expected text means the message itself, so the empty-message row expects two
      // boxes with empty text.
      QCOMPARE(box.Text, shown.isEmpty() ? message : shown);
    }
  }

  void applicationTitleFromProgramFile_data() {
    QTest::addColumn<QString>("exeName");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << "/opt/tramovix/TRAMOVIX" << "Tramovix";
    // The title stops at the first dot of the file name, so "My.Export.exe" gives "My".
    QTest::newRow("first dot cuts") << "/x/My.Export.exe" << "My";
    // Dots in the directory part are ignored; only the file name counts.
    QTest::newRow("dot in directory") << "/a.b/TOOL" << "Tool";
    // A name starting with a dot leaves nothing before the first dot, so the title is empty.
    QTest::newRow("starts with dot") << "/x/.hidden" << "";
    // The first letter stays as it is and the rest is lowercased, umlauts included: "ÄRGER" gives
    // "Ärger".
    QTest::newRow("umlauts") << QString::fromUtf8("/x/ÄRGER.bin") << QString::fromUtf8("Ärger");
    QTest::newRow("first character outside BMP")
        << QString::fromUtf8("/x/\U0001D400BC") << QString::fromUtf8("\U0001D400bc");
    QTest::newRow("no directory") << "PLAIN" << "Plain";
  }

  void applicationTitleFromProgramFile() {
    QFETCH(QString, exeName);
    QFETCH(QString, title);
    // The converters are applied both ways, so the comparison also covers text that must survive
    // the round trip.
    QCOMPARE(ToQString(TApplication::TitleFromExeName(FromQString(exeName))), title);
  }
};

// Creates the application the tests need and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
