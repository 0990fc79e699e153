#pragma once
// Failures of the data-access layer.
//
// EADException: the layer's own failures (bad connection string, unknown
// driver, command used in the wrong state, ...). Their messages never repeat
// a whole connection string, so a password cannot leak into a message box.
//
// EADDBEngineException: a failure reported by the database or its client
// library. The message is the database's own text, unchanged (no prefix, no
// suffix); the native error code and the SQLSTATE travel as separate fields.
// Every driver turns a failed call into this exception in exactly one place.

#include <cstdint>

#include "SysUtils.h"

TRAMOVIX_EXCEPTION_CLASS(EADException, Exception)

class EADDBEngineException : public EADException {
 public:
  // aErrorCode: the native code (SQLite's extended result code, ODBC's native
  // error, 0 when the client library has none). aSQLState: five characters,
  // or empty when the database reports none (SQLite).
  EADDBEngineException(UnicodeString aMessage, int32_t aErrorCode, UnicodeString aSQLState = {})
      : EADException(std::move(aMessage)), fErrorCode(aErrorCode), fSQLState(std::move(aSQLState)) {}

  int32_t ErrorCode() const noexcept { return fErrorCode; }
  const UnicodeString& SQLState() const noexcept { return fSQLState; }
  const char* ClassName() const noexcept override { return "EADDBEngineException"; }

 private:
  int32_t fErrorCode;
  UnicodeString fSQLState;
};
