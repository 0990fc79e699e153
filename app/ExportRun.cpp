#include "ExportRun.h"

#include <cmath>
#include <optional>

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

void RunExport(const TExportRequest& request, TExportDialogs& dialogs, const std::string& outputFile) {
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
    dialogs.ShowMessage(SchemaVersionMissingMessage);
    return;
  }
  const UnicodeString version = schemaResult->GetString(1);
  if (version != ExpectedSchemaVersion)
    dialogs.ShowMessage(Format(SchemaVersionMismatchFormat, {version}));

  report.emplace();

  const bool limitDays = request.PeriodIndex > 0;
  playLogStatement = connection->PrepareStatement(PlayLogQuery(request.PeriodIndex));
  playLogStatement->SetIntByName(u"station", 1);
  if (limitDays) {
    playLogStatement->SetTimestampByName(u"firstday", std::trunc(request.FirstDay));
    playLogStatement->SetTimestampByName(u"lastday", std::trunc(request.LastDay) + 1);
  }
  playLogResult = playLogStatement->ExecuteQueryPrepared();

  UnicodeString line;
  while (playLogResult->Next()) {
    // Column by column, in order, so the first unreadable value is the one reported.
    const TDateTime start = playLogResult->GetTimestamp(1);
    const int32_t item = playLogResult->GetInt(2);
    const double playedDuration = playLogResult->GetFloat(3);
    const UnicodeString artist = playLogResult->GetString(4);
    const UnicodeString title = playLogResult->GetString(5);
    const double itemDuration = playLogResult->GetFloat(6);
    const UnicodeString composer = playLogResult->GetString(7);
    const UnicodeString labelCode = playLogResult->GetString(8);
    const UnicodeString label = playLogResult->GetString(9);
    const UnicodeString isrc = playLogResult->GetString(10);
    line.clear();
    AppendPlayLogRecord(line, request.SNDMELD, request.SENDER, start, item, playedDuration, artist, title,
                        itemDuration, composer, labelCode, label, isrc);
    report->Add(line);
  }

  dialogs.ShowReport(*report);
  report->SaveToFile(outputFile, TEncoding::ANSI);
}
