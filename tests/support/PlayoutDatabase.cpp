/*
 * Reads the playout schema file into one CREATE statement per table and holds the export queries'
 * text. Statements removes comment lines and splits the script at each ";" that ends a line.
 * PlayoutSchema then takes each table's name from its statement and can turn the statement into a
 * temporary table. PlayLogQueryText joins the three pieces of the play-log query.
 */
#include "PlayoutDatabase.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// The script's statements: "--" comment lines dropped, split at a ";" that
// ends a line (the file holds no other).
std::vector<std::string> Statements(const std::string& script) {
  std::string text;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("--")) text += line + "\n";
  std::vector<std::string> statements;
  size_t start = 0;
  // Splits at each ";\n" and drops the separator. Text after the last ";\n" is never returned.
  // "A;\n\nB;\n" gives "A" and "\nB", and pieces holding only blanks and newlines are skipped.
  for (size_t semi; (semi = text.find(";\n", start)) != std::string::npos; start = semi + 2) {
    const std::string statement = text.substr(start, semi - start);
    if (statement.find_first_not_of(" \n") != std::string::npos) statements.push_back(statement);
  }
  return statements;
}

}  // namespace

std::vector<PlayoutTable> PlayoutSchema(bool temporary) {
  const std::string path = TRAMOVIX_TEST_DATA_DIR "/playout_schema.sql";
  std::ifstream in(path, std::ios::binary);
  std::stringstream script;
  script << in.rdbuf();
  // A missing file and an empty file both raise, so a test never runs against an empty schema.
  if (!in || script.str().empty()) throw std::runtime_error("cannot read " + path);

  static constexpr std::string_view kCreate = "CREATE TABLE ";
  std::vector<PlayoutTable> tables;
  for (std::string statement : Statements(script.str())) {
    const size_t create = statement.find(kCreate);
    if (create == std::string::npos) throw std::runtime_error("not a CREATE TABLE in " + path + ": " + statement);
    // The name runs from the first non-blank after "CREATE TABLE " up to the next blank or "(".
    // "CREATE TABLE items (idx" gives "items".
    const size_t name = statement.find_first_not_of(' ', create + kCreate.size());
    const size_t nameEnd = statement.find_first_of(" (", name);
    PlayoutTable table{U(statement.substr(name, nameEnd - name)), {}};
    // Only the first "CREATE TABLE " in the statement is replaced, and the name has already been
    // taken.
    if (temporary) statement.replace(create, kCreate.size(), "CREATE TEMPORARY TABLE ");
    table.Create = U(statement);
    tables.push_back(std::move(table));
  }
  return tables;
}

const char16_t kSchemaVersionQuery[] = u"SELECT value FROM config WHERE name='schemaversion'";

const char16_t kPlayLogQueryBase[] =
    u"SELECT pl.starttime, pl.item, pl.duration, i.artist, i.title, i.duration, ia_komponist.value, "
    u"ia_labelcode.value, ia_label.value, ia_isrc.value FROM playlistlog pl JOIN items i ON i.idx=pl.item "
    u"LEFT JOIN item_attributes ia_komponist ON ia_komponist.item=pl.item AND ia_komponist.name='Komponist' "
    u"LEFT JOIN item_attributes ia_labelcode ON ia_labelcode.item=pl.item AND ia_labelcode.name='Labelcode' "
    u"LEFT JOIN item_attributes ia_label ON ia_label.item=pl.item AND ia_label.name='Label' "
    u"LEFT JOIN item_attributes ia_isrc ON ia_isrc.item=pl.item AND ia_isrc.name='ISRC' WHERE station=:station ";
const char16_t kPlayLogDayBounds[] = u"AND pl.starttime>=:firstday AND pl.starttime<:lastday ";
const char16_t kPlayLogOrder[] = u"ORDER BY pl.starttime";

// The base and the bounds each end in a blank, so joining them gives a valid text with or without
// the bounds.
UnicodeString PlayLogQueryText(bool withDayBounds) {
  UnicodeString sql = kPlayLogQueryBase;
  if (withDayBounds) sql += kPlayLogDayBounds;
  return sql + kPlayLogOrder;
}

}  // namespace testsupport
