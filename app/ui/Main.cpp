#include "Main.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <initializer_list>

#include "Application.h"
#include "ExportRun.h"
#include "PeriodPresets.h"

TMainForm* MainForm = nullptr;

namespace {

// Margins of the page control and the button, and the button's height.
constexpr int kMargin = 3;
constexpr int kButtonHeight = 25;

// Labels size themselves to their caption, as the platform's labels do: the
// width is the caption's, the height at least the design's 13 pixels.
QLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, page);
  label->setObjectName(QLatin1String(name));
  const QSize text = label->sizeHint();
  label->setGeometry(left, top, text.width(), std::max(13, text.height()));
  return label;
}

template <class TControl>
TControl* Place(TControl* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QLatin1String(name));
  control->setGeometry(left, top, width, height);
  return control;
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent, const QString& FontFile) : QWidget(Parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("TRAMOVIX-Export für OrvellaDB"));
  setWindowIcon(TramovixIcon());
  // Set before any control exists: every control takes the window's font.
  setFont(WindowFont(FontFile));

  // Created in tab order: the page control with the controls of its pages,
  // then the button.
  pcMain = new QTabWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));

  tsPeriod = new QWidget;
  tsPeriod->setObjectName(QStringLiteral("tsPeriod"));
  pcMain->addTab(tsPeriod, QStringLiteral("Zeitraum"));
  tsParameter = new QWidget;
  tsParameter->setObjectName(QStringLiteral("tsParameter"));
  pcMain->addTab(tsParameter, QStringLiteral("Parameter"));
  pcMain->setCurrentWidget(tsPeriod);

  Label1 = MakeLabel(tsPeriod, "Label1", QStringLiteral("Auswahl:"), 11, 17);
  Label2 = MakeLabel(tsPeriod, "Label2", QStringLiteral("Erster Tag:"), 11, 50);
  Label3 = MakeLabel(tsPeriod, "Label3", QStringLiteral("Letzter Tag:"), 11, 77);
  cbPeriod = Place(new QComboBox(tsPeriod), "cbPeriod", 125, 14, 197, 21);
  for (const char16_t* name : PeriodPresetNames) cbPeriod->addItem(QString::fromUtf16(name));
  cbPeriod->setMaxVisibleItems(20);
  cbPeriod->setCurrentIndex(ppAll);
  // The design-time value of both pickers: Monday, 30 September 2013, 07:52:59.713.
  const TDateTime designTime = EncodeDate(2013, 9, 30) + EncodeTime(7, 52, 59, 713);
  dtpFirstDay = Place(new TDateTimePicker(tsPeriod), "dtpFirstDay", 125, 47, 197, 21);
  dtpFirstDay->SetDateTime(designTime);
  dtpLastDay = Place(new TDateTimePicker(tsPeriod), "dtpLastDay", 125, 74, 197, 21);
  dtpLastDay->SetDateTime(designTime);
  // In a font or locale whose long dates outgrow the design, the pickers and
  // the list above them widen together, so that no date is cut.
  const int periodWidth = std::max(cbPeriod->width(), dtpFirstDay->WidthForEveryDate());
  for (QWidget* control : std::initializer_list<QWidget*>{cbPeriod, dtpFirstDay, dtpLastDay})
    control->resize(periodWidth, control->height());
  setTabOrder(cbPeriod, dtpFirstDay);
  setTabOrder(dtpFirstDay, dtpLastDay);

  Label4 = MakeLabel(tsParameter, "Label4", QStringLiteral("Datenbankverbindung:"), 8, 12);
  Label5 = MakeLabel(tsParameter, "Label5", QStringLiteral("Meldender/ausstrahlender Sender (SNDMELD/SENDER):"), 8,
                     72);
  edConnectionString = Place(new TEdit(tsParameter), "edConnectionString", 8, 31, 513, 21);
  edSNDMELD = Place(new TEdit(tsParameter), "edSNDMELD", 355, 69, 80, 21);
  edSNDMELD->SetMaxLength(7);
  edSENDER = Place(new TEdit(tsParameter), "edSENDER", 441, 69, 80, 21);
  edSENDER->SetMaxLength(7);
  setTabOrder(edConnectionString, edSNDMELD);
  setTabOrder(edSNDMELD, edSENDER);

  btnExport = new QPushButton(QStringLiteral("Export erstellen"), this);
  btnExport->setObjectName(QStringLiteral("btnExport"));
  // After the page control's last control, Tab goes to the button and from
  // there round to the page tabs.
  setTabOrder(edSENDER, btnExport);

  resize(546, 334);
  AlignControls();
  // Centred on the screen; the frame is not known before the first show.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->geometry()));

  // Only the user's choices raise the handlers: `activated` comes from the
  // user alone, and the pickers keep quiet when the program sets them.
  ConnectHandler(cbPeriod, &QComboBox::activated, this, [this] { cbPeriodChange(cbPeriod); });
  ConnectHandler(dtpFirstDay, &QDateEdit::dateChanged, this, [this] { dtpFirstDayChange(dtpFirstDay); });
  ConnectHandler(dtpLastDay, &QDateEdit::dateChanged, this, [this] { dtpFirstDayChange(dtpLastDay); });
  ConnectHandler(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(btnExport); });

  Application->Guarded([this] { FormCreate(this); });
}

TMainForm::~TMainForm() {
  Application->Guarded([this] { FormDestroy(this); });
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  AlignControls();
}

void TMainForm::AlignControls() {
  const int w = std::max(0, width() - 2 * kMargin);
  const int buttonTop = height() - kMargin - kButtonHeight;
  btnExport->setGeometry(kMargin, buttonTop, w, kButtonHeight);
  pcMain->setGeometry(kMargin, kMargin, w, std::max(0, buttonTop - 3 * kMargin));
}

void TMainForm::FormCreate(QObject*) {
  fIniFile = std::make_unique<TIniFile>(Application->ProgramDirectory() + SettingsFileName);
  edConnectionString->SetText(fIniFile->ReadString(u"Database", u"ConnectionString", u""));
  edSNDMELD->SetText(fIniFile->ReadString(u"Parameters", u"SNDMELD", u""));
  edSENDER->SetText(fIniFile->ReadString(u"Parameters", u"SENDER", u""));
  cbPeriodChange(this);
}

void TMainForm::FormDestroy(QObject*) {
  fIniFile->WriteString(u"Database", u"ConnectionString", edConnectionString->Text());
  fIniFile->WriteString(u"Parameters", u"SNDMELD", edSNDMELD->Text());
  fIniFile->WriteString(u"Parameters", u"SENDER", edSENDER->Text());
  fIniFile.reset();
}

void TMainForm::cbPeriodChange(QObject*) {
  const auto period = PresetPeriod(cbPeriod->currentIndex(), Date());
  if (!period) return;
  dtpFirstDay->SetDate(period->FirstDay);
  dtpLastDay->SetDate(period->LastDay);
}

void TMainForm::dtpFirstDayChange(QObject*) { cbPeriod->setCurrentIndex(cbPeriod->count() - 1); }

void TMainForm::btnExportClick(QObject*) {
  TExportRequest request;
  request.ConnectionString = edConnectionString->Text();
  request.PeriodIndex = cbPeriod->currentIndex();
  request.FirstDay = dtpFirstDay->DateTime();
  request.LastDay = dtpLastDay->DateTime();
  request.SNDMELD = edSNDMELD->Text();
  request.SENDER = edSENDER->Text();
  RunExport(request, Application->MessageBoxes(), Application->Title());
}
