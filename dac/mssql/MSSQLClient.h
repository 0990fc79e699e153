#pragma once
// The ODBC side of the "MSSQL" driver, over unixODBC's wide (UTF-16)
// functions: the driver manager, loaded at run time into a table of its
// functions; the owner of an ODBC handle; the one place a failed call
// becomes an exception; environments, the installed drivers and connecting.
// Private to the driver: only its sources include this header (and so
// sql.h).

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"

class TADVendorLib;

namespace mssql {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR must be UTF-16");

// The ODBC driver manager as Debian names it.
inline constexpr char kVendorLib[] = "libodbc.so.2";

// Every function of the driver manager the driver calls.
#define TRAMOVIX_ODBC_FUNCTIONS(X)                                                                          \
  X(SQLAllocHandle) X(SQLBindParameter) X(SQLDescribeColW) X(SQLDisconnect) X(SQLDriverConnectW)           \
  X(SQLDriversW) X(SQLEndTran) X(SQLExecDirectW) X(SQLExecute) X(SQLFetch) X(SQLFreeHandle) X(SQLFreeStmt) \
  X(SQLGetData) X(SQLGetDiagRecW) X(SQLMoreResults) X(SQLNumResultCols) X(SQLPrepareW) X(SQLRowCount)      \
  X(SQLSetConnectAttrW) X(SQLSetEnvAttr)

struct TApi {
#define TRAMOVIX_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
  TRAMOVIX_ODBC_FUNCTIONS(TRAMOVIX_ODBC_MEMBER)
#undef TRAMOVIX_ODBC_MEMBER

  void Resolve(const TADVendorLib& aLibrary);
};

// The driver manager of that name (empty: kVendorLib), loaded by the first
// call and the same afterwards. Raises EADException "Cannot load vendor
// library [<name>]: <reason>" when it or one of its functions is missing.
const TApi& LoadApi(const std::string& aVendorLib);

// One ODBC handle. A connection handle is disconnected before it is freed.
// Statement and connection handles must be freed before the handle they
// were allocated from.
class Handle {
 public:
  Handle() = default;
  // Raises EADDBEngineException with the parent's diagnostics on failure.
  Handle(const TApi& aApi, SQLSMALLINT aType, SQLHANDLE aParent);
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept;
  Handle& operator=(Handle&& o) noexcept;
  ~Handle();
  void reset() noexcept;
  // Gives up the handle without freeing it.
  SQLHANDLE release() noexcept { return std::exchange(fHandle, nullptr); }
  SQLHANDLE get() const noexcept { return fHandle; }
  SQLSMALLINT type() const noexcept { return fType; }
  const TApi& api() const noexcept { return *fApi; }
  explicit operator bool() const noexcept { return fHandle != nullptr; }

 private:
  const TApi* fApi = nullptr;
  SQLSMALLINT fType = 0;
  SQLHANDLE fHandle = nullptr;
};

// The one place a failed call becomes an exception: EADDBEngineException
// with every diagnostic record's text, one per line, as the driver manager
// and the driver wrote them; native code and SQLSTATE of the first record.
[[noreturn]] void RaiseError(const TApi& aApi, SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLRETURN aRc);
// Raises when rc is no success (SQL_SUCCESS, SQL_SUCCESS_WITH_INFO).
void Check(SQLRETURN aRc, const Handle& aHandle);

// An ODBC 3 environment.
Handle NewEnvironment(const TApi& aApi);

// Names of the installed drivers (SQLDriversW).
std::vector<UnicodeString> InstalledDrivers(const Handle& aEnv);

// Connects with SQLDriverConnectW, no prompt. aLoginTimeout < 0: not set.
Handle Connect(const Handle& aEnv, const UnicodeString& aConnectionString, int aLoginTimeout);

// UTF-16 text as the driver manager takes it, ended by a zero.
inline std::vector<SQLWCHAR> Wide(std::u16string_view aText) { return ToUtf16Units<SQLWCHAR>(aText); }

}  // namespace mssql
