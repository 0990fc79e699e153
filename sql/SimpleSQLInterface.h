#pragma once
// The SQL access layer as its callers see it: three counted interfaces and
// the factory. Objects are handed out only as IPtr<ISQL...>; the last
// released reference ends an object. Positions count from 1: parameters in
// the setters, columns in the getters.
//
// Failures are exceptions: database errors unchanged (EADDBEngineException,
// the database's own text), the data-access layer's EADException,
// EArgumentOutOfRangeException for a parameter position outside the
// statement, EAssertionFailed for a column read off the rows or outside the
// columns, the variant conversion errors of the typed getters, and
// Exception "Invalid param: <name>" for a parameter name the statement lacks.

#include <cstdint>

#include "ADError.h"
#include "DateUtils.h"
#include "FieldTypes.h"
#include "Interfaces.h"
#include "SysUtils.h"
#include "Variant.h"

// A fully fetched query result with a cursor that starts before the first
// row. Reading a column needs the cursor on a row.
// {CF438CF0-BFB3-4FA6-8C05-9E34E2C360B0}
struct ISQLResultSet : IInterface {
  static constexpr TGUID IID{0xCF438CF0, 0xBFB3, 0x4FA6, {0x8C, 0x05, 0x9E, 0x34, 0xE2, 0xC3, 0x60, 0xB0}};
  // Puts the cursor on the first row; false when there is none.
  virtual bool First() = 0;
  // Moves the cursor one row on; false once past the last row.
  virtual bool Next() = 0;
  virtual bool IsNull(const int32_t iColumn) = 0;
  // The value unconverted; Null for NULL.
  virtual Variant GetValue(const int32_t iColumn) = 0;
  // Typed getters: NULL reads as empty text, 0, 0.0 or an empty byte string.
  virtual UnicodeString GetString(const int32_t iColumn) = 0;
  virtual int32_t GetInt(const int32_t iColumn) = 0;
  virtual double GetFloat(const int32_t iColumn) = 0;
  // These three return the same number as GetFloat: nothing is cut off.
  virtual TDateTime GetDate(const int32_t iColumn) = 0;
  virtual TDateTime GetTime(const int32_t iColumn) = 0;
  virtual TDateTime GetTimestamp(const int32_t iColumn) = 0;
  virtual RawByteString GetBinaryStream(const int32_t iColumn) = 0;

 protected:
  ~ISQLResultSet() = default;
};

// One SQL text with its parameters (":name" markers, names compared without
// case for A-Z). Prepared at its first execution, reusable afterwards.
// {C330261E-116B-491D-860D-D2C1659BA101}
struct ISQLPreparedStatement : IInterface {
  static constexpr TGUID IID{0xC330261E, 0x116B, 0x491D, {0x86, 0x0D, 0xD2, 0xC1, 0x65, 0x9B, 0xA1, 0x01}};
  virtual void SetValue(int32_t iIndex, Variant iValue) = 0;
  virtual void SetInt(int32_t iIndex, int32_t iValue) = 0;
  virtual void SetString(int32_t iIndex, UnicodeString iValue) = 0;
  virtual void SetDate(int32_t iIndex, TDateTime iValue) = 0;
  virtual void SetTime(int32_t iIndex, TDateTime iValue) = 0;
  virtual void SetTimestamp(int32_t iIndex, TDateTime iValue) = 0;
  virtual void SetFloat(int32_t iIndex, double iValue) = 0;
  virtual void SetBinaryStream(int32_t iIndex, RawByteString iValue) = 0;
  virtual void SetValueByName(UnicodeString iName, Variant iValue) = 0;
  virtual void SetIntByName(UnicodeString iName, int32_t iValue) = 0;
  virtual void SetStringByName(UnicodeString iName, UnicodeString iValue) = 0;
  virtual void SetDateByName(UnicodeString iName, TDateTime iValue) = 0;
  virtual void SetTimeByName(UnicodeString iName, TDateTime iValue) = 0;
  virtual void SetTimestampByName(UnicodeString iName, TDateTime iValue) = 0;
  virtual void SetFloatByName(UnicodeString iName, double iValue) = 0;
  virtual void SetBinaryStreamByName(UnicodeString iName, RawByteString iValue) = 0;
  virtual void SetNull(int32_t iIndex, TFieldType iFieldType) = 0;
  virtual void SetNullByName(UnicodeString iName, TFieldType iFieldType) = 0;
  // Runs the query; every row is fetched before it returns.
  virtual IPtr<ISQLResultSet> ExecuteQueryPrepared() = 0;
  // Runs the statement once; the number of rows it changed.
  virtual int32_t ExecuteUpdatePrepared() = 0;

 protected:
  ~ISQLPreparedStatement() = default;
};

// An open database connection.
// {B787F7BD-1F74-4FA8-AC99-99CBBF984579}
struct ISQLConnection : IInterface {
  static constexpr TGUID IID{0xB787F7BD, 0x1F74, 0x4FA8, {0xAC, 0x99, 0x99, 0xCB, 0xBF, 0x98, 0x45, 0x79}};
  // A new statement; the text is checked by the database at its first run.
  virtual IPtr<ISQLPreparedStatement> PrepareStatement(UnicodeString iSQL) = 0;
  virtual bool PingServer() = 0;
  virtual void BeginTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;

 protected:
  ~ISQLConnection() = default;
};

// Opens a connection from a connection string:
//   "DriverID=SQLite;Database=/path/playout.db"
//   "DriverID=PG;Server=host;Port=5432;Database=db;User_Name=u;Password=p"
// Tokens separated by ";"; a token without "=" sets Database; a value in
// double quotes or braces loses them (and may then hold ";"). DriverID is
// "SQLite", "PG" or "MSSQL", compared without case. A string without "="
// names a stored connection definition; none are kept, so it fails.
IPtr<ISQLConnection> CreateSQLConnection(UnicodeString iConnectionString);

// Make the database drivers available (program start) and release them
// (program end). InitializeDriverLinks before the first CreateSQLConnection;
// a second call while the links exist does nothing.
void InitializeDriverLinks();
void FinalizeDriverLinks();
