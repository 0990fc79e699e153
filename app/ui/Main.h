#pragma once
// The main window of the export tool: the period tab (preset list and the two
// date pickers), the parameter tab (connection string and station codes) and
// the export button. Its three edit texts live in the settings file
// "TRAMOVIX.ini" beside the program file between two runs.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <memory>

#include "Controls.h"
#include "IniFiles.h"

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // Sets up the controls, then runs FormCreate. Needs the application object.
  // FontFile holds the window's font; without it the window takes the
  // system font.
  explicit TMainForm(QWidget* Parent = nullptr, const QString& FontFile = WindowFontFile);
  // Runs FormDestroy before any control goes.
  ~TMainForm() override;

  // The controls, owned by the window.
  QTabWidget* pcMain;
  QPushButton* btnExport;
  QWidget* tsPeriod;
  QWidget* tsParameter;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QComboBox* cbPeriod;
  TDateTimePicker* dtpFirstDay;
  TDateTimePicker* dtpLastDay;
  QLabel* Label4;
  TEdit* edConnectionString;
  QLabel* Label5;
  TEdit* edSNDMELD;
  TEdit* edSENDER;
  // The settings file, from FormCreate to FormDestroy.
  std::unique_ptr<TIniFile> fIniFile;

  // Event handlers. Each runs through Application->Guarded when an event
  // raises it; called directly, exceptions pass to the caller.
  void cbPeriodChange(QObject* Sender);     // the user chose a list entry
  void FormCreate(QObject* Sender);         // end of construction
  void dtpFirstDayChange(QObject* Sender);  // the user changed either date
  void FormDestroy(QObject* Sender);        // start of destruction
  void btnExportClick(QObject* Sender);     // "Export erstellen"

  // Name of the settings file, in the program file's directory.
  static constexpr const char16_t* SettingsFileName = u"TRAMOVIX.ini";

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The page control fills the window above the button, the button spans its
  // bottom edge; both keep 3 pixels from the edges.
  void AlignControls();
};

// The main window, once the program start has created it.
extern TMainForm* MainForm;
