#pragma once
// The libpq side of the "PG" driver: the client library, loaded at run time
// into a table of its functions; owners of its handles; connecting from
// key/value pairs; and the one place a failure becomes an exception. Private
// to the driver: only its sources include this header (and so libpq-fe.h).

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "ADPhysPG.h"

class TADVendorLib;

namespace pg {

// The client library as Debian names it.
inline constexpr char kVendorLib[] = "libpq.so.5";

// Every function of the library the driver calls.
#define TRAMOVIX_PG_FUNCTIONS(X)                                                                              \
  X(PQcancel) X(PQclear) X(PQcmdStatus) X(PQcmdTuples) X(PQconnectdbParams) X(PQconninfoFree)                 \
  X(PQconninfoParse) X(PQerrorMessage) X(PQescapeIdentifier) X(PQexec) X(PQexecPrepared) X(PQfinish)          \
  X(PQfmod) X(PQfname) X(PQfreeCancel) X(PQfreemem) X(PQftype) X(PQgetCancel) X(PQgetResult) X(PQgetisnull) \
  X(PQgetlength) X(PQgetvalue) X(PQnfields) X(PQntuples) X(PQprepare) X(PQresultErrorField)                    \
  X(PQresultErrorMessage) X(PQresultStatus) X(PQsendQueryPrepared) X(PQsetClientEncoding)                      \
  X(PQsetNoticeProcessor) X(PQsetSingleRowMode) X(PQstatus)

struct TApi;
struct ConnDeleter {
  const TApi* Api = nullptr;
  void operator()(PGconn* c) const noexcept;
};
struct ResultDeleter {
  const TApi* Api = nullptr;
  void operator()(PGresult* r) const noexcept;
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

struct TApi {
#define TRAMOVIX_PG_MEMBER(name) decltype(&::name) name = nullptr;
  TRAMOVIX_PG_FUNCTIONS(TRAMOVIX_PG_MEMBER)
#undef TRAMOVIX_PG_MEMBER

  void Resolve(const TADVendorLib& aLibrary);
  // Owns a result from the moment it is received; a null one stays null.
  ResultPtr Own(PGresult* aResult) const { return ResultPtr(aResult, ResultDeleter{this}); }
};

// The client library of that name (empty: kVendorLib), loaded by the first
// call and the same afterwards. Raises EADException "Cannot load vendor
// library [<name>]: <reason>" when it or one of its functions is missing.
const TApi& LoadApi(const std::string& aVendorLib);

// The one place a failure becomes an exception: the error of a result (or
// of the connection when the result is null) as EADDBEngineException, the
// text as libpq gives it (server's message unchanged, trailing line break
// dropped), the SQLSTATE when the server sent one.
[[noreturn]] void RaiseError(const TApi& aApi, PGconn* aConn, PGresult* aResult);

// Further options written as a conninfo string, parsed by libpq. Raises
// EADException when libpq cannot parse them, with a message that shows
// nothing of the text (it may hold a password).
Options ParseConninfo(const TApi& aApi, const std::string& aConninfo);

// Opens a connection with the options (dbname is never expanded as a
// conninfo string), switches the client encoding to UTF8 and the date style
// to ISO. Raises EADDBEngineException with libpq's text, leaving nothing
// open.
ConnPtr Connect(const TApi& aApi, const Options& aOptions);

}  // namespace pg
