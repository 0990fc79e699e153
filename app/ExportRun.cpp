#include "ExportRun.h"

#include <cmath>
#include <new>
#include <optional>

#include "Classes.h"
#include "Format.h"
#include "ReportLine.h"
#include "SimpleSQLInterface.h"

const char16_t* const SchemaVersionQuery = u"SELECT value FROM config WHERE name='schemaversion'";
const char16_t* const ExpectedSchemaVersion = u"20";
const char16_t* const SchemaVersionMissingMessage =
    u"Fehler beim Zugriff auf Datenbank: Schemaversion konnte nicht ermittelt werden.";
const char16_t* const SchemaVersionMismatchFormat =
    u"Achtung: Die Schema-Version dieser Datenbank (%s) stimmt nicht mit der erwarteten Version (20) "
    u"überein. Der Export könnte fehlschlagen. Bitte kontaktieren Sie den Orvella-Support für eine neue "
    u"Version.";

UnicodeString PlayLogQuery(int periodIndex) {
  UnicodeString sql =
      u"SELECT pl.starttime, pl.item, pl.duration, i.artist, i.title, i.duration, ia_komponist.value, "
      u"ia_labelcode.value, ia_label.value, ia_isrc.value FROM playlistlog pl JOIN items i ON "
      u"i.idx=pl.item LEFT JOIN item_attributes ia_komponist ON ia_komponist.item=pl.item AND "
      u"ia_komponist.name='Komponist' LEFT JOIN item_attributes ia_labelcode ON "
      u"ia_labelcode.item=pl.item AND ia_labelcode.name='Labelcode' LEFT JOIN item_attributes ia_label "
      u"ON ia_label.item=pl.item AND ia_label.name='Label' LEFT JOIN item_attributes ia_isrc ON "
      u"ia_isrc.item=pl.item AND ia_isrc.name='ISRC' WHERE station=:station ";
  if (periodIndex > 0) sql += u"AND pl.starttime>=:firstday AND pl.starttime<:lastday ";
  sql += u"ORDER BY pl.starttime";
  return sql;
}

namespace {

// The current row's ten columns, read in their order, so that the first
// unreadable value is the one reported.
void ReadPlayLogRow(ISQLResultSet& result, TPlayLogRow& row) {
  row.Start = result.GetTimestamp(1);
  row.Item = result.GetInt(2);
  row.PlayedDuration = result.GetFloat(3);
  row.Artist = result.GetString(4);
  row.Title = result.GetString(5);
  row.ItemDuration = result.GetFloat(6);
  row.Composer = result.GetString(7);
  row.LabelCode = result.GetString(8);
  row.Label = result.GetString(9);
  row.ISRC = result.GetString(10);
}

void Run(const TExportRequest& request, IMessageBoxes& boxes, const UnicodeString& caption,
         const std::string& outputFile) {
  // Declared so that leaving the scope, on every path, frees the report list
  // first, then releases the schema statement, the play-log statement, the
  // play-log result set, the schema result set and, last, the connection.
  IPtr<ISQLConnection> connection;
  IPtr<ISQLResultSet> schemaResult;
  IPtr<ISQLResultSet> playLogResult;
  IPtr<ISQLPreparedStatement> playLogStatement;
  IPtr<ISQLPreparedStatement> schemaStatement;
  std::optional<TStringList> report;

  connection = CreateSQLConnection(request.ConnectionString);

  schemaStatement = connection->PrepareStatement(SchemaVersionQuery);
  schemaResult = schemaStatement->ExecuteQueryPrepared();
  if (!schemaResult->Next()) {
    boxes.ShowMessage(caption, SchemaVersionMissingMessage);
    return;
  }
  const UnicodeString version = schemaResult->GetString(1);
  if (version != ExpectedSchemaVersion)
    boxes.ShowMessage(caption, Format(SchemaVersionMismatchFormat, {version}));

  report.emplace();
  // The report's bytes go into an unnamed file beside the output file as the
  // lines are made; the box reads them back from there, and the file gets
  // its name after the box.
  report->PrepareFile(outputFile);

  const bool limitDays = request.PeriodIndex > 0;
  playLogStatement = connection->PrepareStatement(PlayLogQuery(request.PeriodIndex));
  playLogStatement->SetIntByName(u"station", 1);
  if (limitDays) {
    playLogStatement->SetTimestampByName(u"firstday", std::trunc(request.FirstDay));
    playLogStatement->SetTimestampByName(u"lastday", std::trunc(request.LastDay) + 1);
  }
  playLogResult = playLogStatement->ExecuteQueryPrepared();

  TPlayLogRow row;
  UnicodeString line;
  while (playLogResult->Next()) {
    ReadPlayLogRow(*playLogResult, row);
    line.clear();
    AppendPlayLogRecord(line, request.SNDMELD, request.SENDER, row);
    report->Add(line);
  }

  boxes.ShowReport(caption, *report);
  report->SaveToFile(outputFile, TEncoding::ANSI);
}

}  // namespace

void RunExport(const TExportRequest& request, IMessageBoxes& boxes, const UnicodeString& caption,
               const std::string& outputFile) {
  try {
    Run(request, boxes, caption, outputFile);
  } catch (const std::bad_alloc&) {
    // The run's memory is given back by now, and its unnamed file is gone.
    throw EOutOfMemory();
  }
}
