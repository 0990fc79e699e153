/*
 * Loads the ODBC driver manager into a table of its functions, owns ODBC handles, and turns failed
 * calls into exceptions. Every failed call passes through Check or directly to RaiseError, which
 * collects the diagnostic records of the handle that failed. A connection is made in order:
 * NewEnvironment sets ODBC 3, InstalledDrivers lists the drivers on that environment, and Connect
 * allocates and connects a connection handle from it. Handles free themselves on reset or
 * destruction, and a connection handle is disconnected first.
 */
#include "MSSQLClient.h"

#include <algorithm>

#include "ADError.h"
#include "ADVendorLib.h"

namespace mssql {

// Beyond this many diagnostic records the rest adds nothing for the user.
constexpr SQLSMALLINT kMaxDiagRecords = 16;

void TApi::Resolve(const TADVendorLib& aLibrary) {
// Expands to one aLibrary.Resolve(member, "name") call for each function in the list, so the table
// and the list cannot differ.
#define TRAMOVIX_ODBC_RESOLVE(name) aLibrary.Resolve(name, #name);
  TRAMOVIX_ODBC_FUNCTIONS(TRAMOVIX_ODBC_RESOLVE)
#undef TRAMOVIX_ODBC_RESOLVE
}

const TApi& LoadApi(const std::string& aVendorLib) {
  // An empty name selects kVendorLib.
  return ADVendorApi<TApi>(aVendorLib.empty() ? std::string(kVendorLib) : aVendorLib);
}

namespace {

// Characters a driver reports for a text buffer of `size` after a call
// that gave `length`: never more than fit before the terminator.
size_t Got(SQLSMALLINT length, size_t size) {
  // A length of 600 against a 512-unit buffer gives 511. A negative length gives 0.
  return std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), size - 1);
}

}  // namespace

// ---- handles and diagnostics ----------------------------------------------

Handle::Handle(const TApi& aApi, SQLSMALLINT aType, SQLHANDLE aParent) : fApi(&aApi), fType(aType) {
  SQLHANDLE h = SQL_NULL_HANDLE;
  const SQLRETURN rc = aApi.SQLAllocHandle(aType, aParent, &h);
  // When allocation fails, the diagnostics are read from the parent. A connection handle's parent
  // is the environment, and a statement handle's parent is the connection. RaiseError does not
  // return, so the fixed message below is left only for an environment, which has no parent to
  // ask.
  if (!SQL_SUCCEEDED(rc)) {
    if (aParent && aType != SQL_HANDLE_ENV)
      RaiseError(aApi, aType == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, aParent, rc);
    throw EADException(u"Cannot allocate an ODBC environment: the ODBC driver manager failed");
  }
  fHandle = h;
}

// The moved-from handle is left empty, so its destructor frees nothing.
Handle::Handle(Handle&& o) noexcept : fApi(o.fApi), fType(o.fType), fHandle(std::exchange(o.fHandle, nullptr)) {}

Handle& Handle::operator=(Handle&& o) noexcept {
  if (this != &o) {
    // Frees the handle this object holds before taking the other one.
    reset();
    fApi = o.fApi;
    fType = o.fType;
    fHandle = std::exchange(o.fHandle, nullptr);
  }
  return *this;
}

Handle::~Handle() { reset(); }

void Handle::reset() noexcept {
  // Clearing fHandle first makes a second reset do nothing.
  if (SQLHANDLE h = std::exchange(fHandle, nullptr)) {
    if (fType == SQL_HANDLE_DBC) fApi->SQLDisconnect(h);  // fails harmlessly when never connected
    fApi->SQLFreeHandle(fType, h);
  }
}

// Reads up to kMaxDiagRecords records. The 1024-unit buffer grows for a longer message and stays
// grown for the records after it.
void RaiseError(const TApi& aApi, SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLRETURN aRc) {
  UnicodeString message;
  UnicodeString state;
  int32_t nativeError = 0;
  std::vector<SQLWCHAR> text(1024);
  for (SQLSMALLINT rec = 1; rec <= kMaxDiagRecords; ++rec) {
    SQLWCHAR recState[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = aApi.SQLGetDiagRecW(aHandleType, aHandle, rec, recState, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
    if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      // A longer message than the buffer: read the record again, whole.
      text.resize(static_cast<size_t>(length) + 1);
      r = aApi.SQLGetDiagRecW(aHandleType, aHandle, rec, recState, &native, text.data(),
                              static_cast<SQLSMALLINT>(text.size()), &length);
    }
    // The loop ends at the first record that cannot be read, which is usually SQL_NO_DATA after
    // the last one.
    if (!SQL_SUCCEEDED(r)) break;
    if (rec == 1) {
      // The SQLSTATE is at most 5 units, taken up to the first zero.
      state = FromUtf16Units(recState, static_cast<size_t>(std::find(recState, recState + 5, 0) - recState));
      nativeError = native;
    }
    if (!message.empty()) message += u'\n';
    message += FromUtf16Units(text.data(), Got(length, text.size()));
  }
  // A failure that left no records still raises, naming the return code.
  if (message.empty()) message = u"ODBC call failed with return code " + IntToStr(aRc);
  throw EADDBEngineException(std::move(message), nativeError, std::move(state));
}

void Check(SQLRETURN aRc, const Handle& aHandle) {
  if (!SQL_SUCCEEDED(aRc)) RaiseError(aHandle.api(), aHandle.type(), aHandle.get(), aRc);
}

Handle NewEnvironment(const TApi& aApi) {
  Handle env(aApi, SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  // The version must be set before any connection handle is allocated from the environment.
  Check(aApi.SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), env);
  return env;
}

std::vector<UnicodeString> InstalledDrivers(const Handle& aEnv) {
  const TApi& api = aEnv.api();
  std::vector<UnicodeString> names;
  // A driver name longer than 511 units is cut to that length by Got.
  std::vector<SQLWCHAR> name(512), attrs(2048);
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLSMALLINT nameLen = 0, attrLen = 0;
    const SQLRETURN rc = api.SQLDriversW(aEnv.get(), direction, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                         &nameLen, attrs.data(), static_cast<SQLSMALLINT>(attrs.size()), &attrLen);
    // SQL_NO_DATA ends the list. With no drivers, the first call ends it and the list is empty.
    if (rc == SQL_NO_DATA) break;
    Check(rc, aEnv);
    names.push_back(FromUtf16Units(name.data(), Got(nameLen, name.size())));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

Handle Connect(const Handle& aEnv, const UnicodeString& aConnectionString, int aLoginTimeout) {
  const TApi& api = aEnv.api();
  Handle dbc(api, SQL_HANDLE_DBC, aEnv.get());
  // The login timeout applies only when set before connecting. 0 is passed as given, and a
  // negative value leaves it unset.
  if (aLoginTimeout >= 0)
    Check(api.SQLSetConnectAttrW(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(aLoginTimeout)), 0),
          dbc);
  std::vector<SQLWCHAR> in = Wide(aConnectionString);
  SQLSMALLINT outLen = 0;
  const SQLRETURN rc =
      api.SQLDriverConnectW(dbc.get(), nullptr, in.data(), SQL_NTS, nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT);
  Check(rc, dbc);  // a failed handle is freed on the way out
  return dbc;
}

}  // namespace mssql
