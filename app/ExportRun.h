#pragma once
// The export run behind "Export erstellen": connection string to
// "output.txt". Plain logic; the window supplies the inputs and the boxes.

#include <string>

#include "DateUtils.h"
#include "MessageBoxes.h"
#include "SysUtils.h"

struct TExportRequest {
  UnicodeString ConnectionString;  // edConnectionString, unchanged
  int PeriodIndex = 0;             // cbPeriod's ItemIndex; above 0 limits the days
  TDateTime FirstDay = 0;          // dtpFirstDay's whole value
  TDateTime LastDay = 0;           // dtpLastDay's whole value
  UnicodeString SNDMELD;           // edSNDMELD
  UnicodeString SENDER;            // edSENDER
};

// The two SQL texts of the run, made here alone: whatever else sends the
// play-log query (the benchmarks) takes it from here.
extern const char16_t* const SchemaVersionQuery;
// The play-log query; the day bounds only for a period index above 0.
UnicodeString PlayLogQuery(int periodIndex);

extern const char16_t* const ExpectedSchemaVersion;
extern const char16_t* const SchemaVersionMissingMessage;
// "%s" stands for the version read.
extern const char16_t* const SchemaVersionMismatchFormat;

// One run. Its boxes (the schema-version boxes and the report) go through
// boxes with caption, the application title. The database drivers must be
// available (InitializeDriverLinks). Every failure passes to the caller as
// an exception; an earlier output file is then left as it was. Memory that
// runs out ends the run with EOutOfMemory "Out of memory".
void RunExport(const TExportRequest& request, IMessageBoxes& boxes, const UnicodeString& caption,
               const std::string& outputFile = "output.txt");
