#pragma once
// The classes behind the SQL access layer's interfaces. Callers use
// SimpleSQLInterface.h; nothing outside this layer names these classes.

#include <memory>

#include "ADDatS.h"
#include "ADParams.h"
#include "ADPhysIntf.h"
#include "SimpleSQLInterface.h"

class TSQLResultSet : public TInterfacedObjectOf<ISQLResultSet> {
 public:
  // Takes over a table that holds every row of the result.
  explicit TSQLResultSet(std::unique_ptr<TADDatSTable> iTable);
  ~TSQLResultSet() override;

  bool First() override;
  bool Next() override;
  bool IsNull(const int32_t iColumn) override;
  Variant GetValue(const int32_t iColumn) override;
  UnicodeString GetString(const int32_t iColumn) override;
  int32_t GetInt(const int32_t iColumn) override;
  double GetFloat(const int32_t iColumn) override;
  TDateTime GetDate(const int32_t iColumn) override;
  TDateTime GetTime(const int32_t iColumn) override;
  TDateTime GetTimestamp(const int32_t iColumn) override;
  RawByteString GetBinaryStream(const int32_t iColumn) override;

 protected:
  std::unique_ptr<TADDatSTable> fTable;
  int32_t fCount;
  int32_t fCurrentRow;

 private:
  // The current row's value of a 1-based column. Raises EAssertionFailed off
  // the rows or outside the columns.
  Variant ColumnValue(int32_t iColumn) const;
};

class TSQLPreparedStatement : public TInterfacedObjectOf<ISQLPreparedStatement> {
 public:
  explicit TSQLPreparedStatement(IPtr<IADPhysCommand> iCommand);

  void SetValue(int32_t iIndex, Variant iValue) override;
  void SetInt(int32_t iIndex, int32_t iValue) override;
  void SetString(int32_t iIndex, UnicodeString iValue) override;
  void SetDate(int32_t iIndex, TDateTime iValue) override;
  void SetTime(int32_t iIndex, TDateTime iValue) override;
  void SetTimestamp(int32_t iIndex, TDateTime iValue) override;
  void SetFloat(int32_t iIndex, double iValue) override;
  void SetBinaryStream(int32_t iIndex, RawByteString iValue) override;
  void SetValueByName(UnicodeString iName, Variant iValue) override;
  void SetIntByName(UnicodeString iName, int32_t iValue) override;
  void SetStringByName(UnicodeString iName, UnicodeString iValue) override;
  void SetDateByName(UnicodeString iName, TDateTime iValue) override;
  void SetTimeByName(UnicodeString iName, TDateTime iValue) override;
  void SetTimestampByName(UnicodeString iName, TDateTime iValue) override;
  void SetFloatByName(UnicodeString iName, double iValue) override;
  void SetBinaryStreamByName(UnicodeString iName, RawByteString iValue) override;
  void SetNull(int32_t iIndex, TFieldType iFieldType) override;
  void SetNullByName(UnicodeString iName, TFieldType iFieldType) override;
  IPtr<ISQLResultSet> ExecuteQueryPrepared() override;
  int32_t ExecuteUpdatePrepared() override;

 protected:
  // The first parameter named iName (A-Z without case); raises Exception
  // "Invalid param: <iName>" when there is none.
  TADParam& GetParamByName(const UnicodeString& iName);

  IPtr<IADPhysCommand> fCommand;
  bool fIsPrepared = false;

 private:
  // The parameter at a 1-based position; EArgumentOutOfRangeException outside.
  TADParam& GetParamByIndex(int32_t iIndex);
  void PrepareOnce();
};

class TSQLConnection : public TInterfacedObjectOf<ISQLConnection> {
 public:
  explicit TSQLConnection(const UnicodeString& iConnectionString);
  ~TSQLConnection() override;

  IPtr<ISQLPreparedStatement> PrepareStatement(UnicodeString iSQL) override;
  bool PingServer() override;
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;

 protected:
  IPtr<IADPhysConnection> fInternalConnection;
  IPtr<IADPhysTransaction> fTransaction;
};
