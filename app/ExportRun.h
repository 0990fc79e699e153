#pragma once
// The export run behind "Export erstellen": connection string to
// "output.txt". Plain logic; the window supplies the inputs and the boxes.

#include <string>

#include "Classes.h"
#include "DateUtils.h"
#include "SysUtils.h"

struct TExportRequest {
  UnicodeString ConnectionString;  // edConnectionString, unchanged
  int PeriodIndex = 0;             // cbPeriod's ItemIndex; above 0 limits the days
  TDateTime FirstDay = 0;          // dtpFirstDay's whole value
  TDateTime LastDay = 0;           // dtpLastDay's whole value
  UnicodeString SNDMELD;           // edSNDMELD
  UnicodeString SENDER;            // edSENDER
};

// The boxes the run shows; each returns when the user has closed it.
class TExportDialogs {
 public:
  virtual ~TExportDialogs() = default;
  // A plain box: the text, no icon, one OK button.
  virtual void ShowMessage(const UnicodeString& text) = 0;
  // The whole report in one plain box (report.Text(), lines ended by CR LF).
  virtual void ShowReport(const TStringList& report) = 0;
};

extern const char16_t* const SchemaVersionQuery;
extern const char16_t* const ExpectedSchemaVersion;
extern const char16_t* const SchemaVersionMissingMessage;
// "%s" stands for the version read.
extern const char16_t* const SchemaVersionMismatchFormat;

// The play-log query; the day bounds only for a period index above 0.
UnicodeString PlayLogQuery(int periodIndex);

// One run. Every failure passes to the caller as an exception; an earlier
// output file is then left as it was.
void RunExport(const TExportRequest& request, TExportDialogs& dialogs,
               const std::string& outputFile = "output.txt");
