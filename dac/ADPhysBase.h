#pragma once
// Base classes the drivers derive from. They implement the interfaces of
// ADPhysIntf.h with the state machine every driver shares; a driver overrides
// only the small Internal* virtuals, each called in a known state:
//
// Command (TADPhysCommandBase):
//   InternalPrepare()      state csInactive, text non-empty. Prepare
//                          CommandText() (rewrite the markers first with
//                          RewriteParamMarkers). Parameter values may still
//                          change afterwards: bind them in InternalOpen /
//                          InternalExecute, not here.
//   InternalUnprepare()    state csPrepared (cursor already closed). Free the
//                          prepared statement. Must not throw.
//   InternalOpen()         state csPrepared. Bind the current values and run
//                          the query so that a cursor (or its first row) is
//                          ready. Return false when the statement yields no
//                          result columns (the command then stays prepared).
//   InternalDescribeColumns(columns)
//                          right after a successful InternalOpen: fill one
//                          TADDatSColumn per result column, select-list order.
//   InternalFetch(table, maxRows)
//                          state csOpen; table has the described columns.
//                          Append up to maxRows rows, each with
//                          table.AppendRow() and the Set* calls, by the cell
//                          convention of ADDatS.h. Return the number
//                          appended; fewer than maxRows means the cursor is
//                          exhausted (the base then closes it).
//   InternalClose()        state csOpen. Release the cursor, keep the
//                          statement prepared. Must not throw.
//   InternalExecute()      state csPrepared. Bind, run once, drain; return the
//                          number of rows this run changed: 0 for a statement
//                          that changes none (CREATE, DROP, ALTER, a SELECT),
//                          whatever an earlier statement changed.
// The base destructor cannot call these: a driver frees its handles in its
// own destructor (RAII members). Members are destroyed before the base, so a
// statement handle is freed before the base drops its connection reference.
//
// Connection (TADPhysConnectionBase):
//   InternalConnect() / InternalDisconnect() (must not throw)
//   InternalCreateCommand()  a new driver command over this connection
//   InternalPing()
//   InternalTxStart() / InternalTxCommit() / InternalTxRollback()
// The transaction object is generic (TADPhysTransaction, below) and calls
// the three InternalTx* of its connection.

#include <cstdint>
#include <vector>

#include "ADConnDef.h"
#include "ADDatS.h"
#include "ADParams.h"
#include "ADPhysIntf.h"

class TADPhysConnectionBase;

class TADPhysCommandBase : public TInterfacedObjectOf<IADPhysCommand> {
 public:
  // aConnection: the connection that creates the command; the command holds
  // a counted reference to it.
  explicit TADPhysCommandBase(IPtr<IADPhysConnection> aConnection);
  ~TADPhysCommandBase() override;

  void SetCommandText(const UnicodeString& aText) override;
  UnicodeString GetCommandText() override { return fCommandText; }
  TADParams& GetParams() override { return fParams; }
  TADPhysCommandState GetState() override { return fState; }
  IPtr<IADPhysConnection> GetConnection() override { return fConnection; }

  void Prepare(const UnicodeString& aCommandText = {}, bool aCreateParams = true) override;
  void Unprepare() override;
  void Open(bool aBlocked = false) override;
  int32_t Define(TADDatSTable& aTable, TADPhysMetaInfoMergeMode aMode = mmReset) override;
  void Fetch(TADDatSTable& aTable, bool aAll = true, bool aBlocked = false) override;
  void Close() override;
  void Execute(int32_t aTimes = 0, int32_t aOffset = 0, bool aBlocked = false) override;
  int32_t GetRowsAffected() override { return fRowsAffected; }

  // Rows per Fetch call without aAll.
  static constexpr int64_t kRowsetSize = 50;

 protected:
  const UnicodeString& CommandText() const { return fCommandText; }
  TADParams& Params() { return fParams; }
  const IPtr<IADPhysConnection>& Connection() const { return fConnection; }

  virtual void InternalPrepare() = 0;
  virtual void InternalUnprepare() noexcept = 0;
  virtual bool InternalOpen() = 0;
  virtual void InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) = 0;
  virtual int64_t InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) = 0;
  virtual void InternalClose() noexcept = 0;
  virtual int64_t InternalExecute() = 0;

 private:
  IPtr<IADPhysConnection> fConnection;
  UnicodeString fCommandText;
  TADParams fParams;
  TADPhysCommandState fState = csInactive;
  std::vector<TADDatSColumn> fColumns;  // of the open cursor
  int32_t fRowsAffected = 0;
};

class TADPhysConnectionBase : public TInterfacedObjectOf<IADPhysConnection> {
 public:
  TADPhysConnectionBase(UnicodeString aDriverID, TADConnectionDefParams aParams);
  ~TADPhysConnectionBase() override;

  void Open() override;
  void Close() override;
  TADPhysConnectionState GetState() override { return fState; }
  // Raises EADException when the connection is not open.
  IPtr<IADPhysCommand> CreateCommand() override;
  IPtr<IADPhysTransaction> GetTransaction() override;
  bool Ping() override;  // false when not open, else InternalPing()
  const TADConnectionDefParams& GetParams() override { return fParams; }
  UnicodeString GetDriverID() override { return fDriverID; }

 protected:
  const TADConnectionDefParams& Params() const { return fParams; }

  virtual void InternalConnect() = 0;
  virtual void InternalDisconnect() noexcept = 0;
  virtual IPtr<IADPhysCommand> InternalCreateCommand() = 0;
  virtual bool InternalPing() = 0;
  virtual void InternalTxStart() = 0;
  virtual void InternalTxCommit() = 0;
  virtual void InternalTxRollback() = 0;

 private:
  friend class TADPhysTransaction;
  UnicodeString fDriverID;
  TADConnectionDefParams fParams;
  TADPhysConnectionState fState = csDisconnected;
  class TADPhysTransaction* fTransaction = nullptr;  // weak: cleared by its destructor
};

// The transaction object of a TADPhysConnectionBase. Holds a counted
// reference to its connection; one transaction at a time (no nesting).
class TADPhysTransaction : public TInterfacedObjectOf<IADPhysTransaction> {
 public:
  explicit TADPhysTransaction(TADPhysConnectionBase* aConnection);
  ~TADPhysTransaction() override;

  int32_t StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool GetActive() override { return fActive; }
  IPtr<IADPhysConnection> GetConnection() override { return fConnectionRef; }

 private:
  TADPhysConnectionBase* fConnection;
  IPtr<IADPhysConnection> fConnectionRef;
  bool fActive = false;
};
