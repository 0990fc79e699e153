#include "PgClient.h"

#include <vector>

#include "ADError.h"
#include "ADVendorLib.h"

namespace pg {

void ConnDeleter::operator()(PGconn* c) const noexcept { Api->PQfinish(c); }
void ResultDeleter::operator()(PGresult* r) const noexcept { Api->PQclear(r); }

void TApi::Resolve(const TADVendorLib& aLibrary) {
#define TRAMOVIX_PG_RESOLVE(name) aLibrary.Resolve(name, #name);
  TRAMOVIX_PG_FUNCTIONS(TRAMOVIX_PG_RESOLVE)
#undef TRAMOVIX_PG_RESOLVE
}

const TApi& LoadApi(const std::string& aVendorLib) {
  return ADVendorApi<TApi>(aVendorLib.empty() ? std::string(kVendorLib) : aVendorLib);
}

static std::string Trimmed(const char* s) {
  std::string t = s ? s : "";
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

void RaiseError(const TApi& aApi, PGconn* aConn, PGresult* aResult) {
  std::string message, state;
  if (aResult) {
    message = Trimmed(aApi.PQresultErrorMessage(aResult));
    if (const char* s = aApi.PQresultErrorField(aResult, PG_DIAG_SQLSTATE)) state = s;
  }
  if (message.empty() && aConn) message = Trimmed(aApi.PQerrorMessage(aConn));
  if (message.empty()) message = "the PostgreSQL client library reported a failure without a message";
  throw EADDBEngineException(Utf8ToUtf16(message), 0, Utf8ToUtf16(state));
}

Options ParseConninfo(const TApi& aApi, const std::string& aConninfo) {
  Options out;
  char* err = nullptr;
  PQconninfoOption* opts = aApi.PQconninfoParse(aConninfo.c_str(), &err);
  if (!opts) {
    // The client library's reason quotes the text it stumbled on, which may
    // be a password: the message says what is wrong in general terms only.
    aApi.PQfreemem(err);
    throw EADException(
        u"Invalid PGAdvanced: the PostgreSQL client library does not take it as a list of keyword=value options "
        u"(an unknown keyword, a missing \"=\" or an unclosed quote)");
  }
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val) out.emplace_back(o->keyword, o->val);
  aApi.PQconninfoFree(opts);
  return out;
}

ConnPtr Connect(const TApi& aApi, const Options& aOptions) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : aOptions) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);

  ConnPtr conn(aApi.PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/0), ConnDeleter{&aApi});
  if (!conn) throw EADException(u"Out of memory while connecting to the PostgreSQL server");
  if (aApi.PQstatus(conn.get()) != CONNECTION_OK) RaiseError(aApi, conn.get(), nullptr);
  // The server's notices (a DROP ... IF EXISTS that found nothing) are no
  // failures; libpq would print them on standard error.
  aApi.PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);

  // Every text exchanged with the server is UTF-8, and the readers expect
  // ISO dates and floats written with all their digits.
  if (aApi.PQsetClientEncoding(conn.get(), "UTF8") != 0) RaiseError(aApi, conn.get(), nullptr);
  ResultPtr res = aApi.Own(aApi.PQexec(conn.get(), "SET DateStyle TO ISO; SET extra_float_digits TO 3"));
  if (!res || aApi.PQresultStatus(res.get()) != PGRES_COMMAND_OK) RaiseError(aApi, conn.get(), res.get());
  return conn;
}

}  // namespace pg
