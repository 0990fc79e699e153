/*
 * Implements the state machine shared by driver commands (csInactive, csPrepared, csOpen),
 * connections and the generic transaction, and calls a driver's Internal* virtuals only in the
 * states the public methods have checked. Command calls chain downward: Execute and Open call
 * Prepare, a text change calls Unprepare, and Unprepare calls Close, so each driver step is undone
 * before the step under it. The state changes only after the driver call returns, so a driver that
 * throws leaves the previous state.
 */
#include "ADPhysBase.h"

#include "ADError.h"
#include "ADParamMarkers.h"

// ---------------------------------------------------------------------------
// Command

TADPhysCommandBase::TADPhysCommandBase(IPtr<IADPhysConnection> aConnection) : fConnection(std::move(aConnection)) {}

// A driver's destructor has freed its handles already; nothing to undo here.
TADPhysCommandBase::~TADPhysCommandBase() = default;

void TADPhysCommandBase::SetCommandText(const UnicodeString& aText) {
  // Unprepare first so the driver frees the statement prepared from the old text; rebuilding the
  // parameters drops every value set before.
  Unprepare();
  fCommandText = aText;
  fParams.Clear();
  for (auto& name : ParamNamesOf(fCommandText)) fParams.Add(std::move(name));
}

void TADPhysCommandBase::Prepare(const UnicodeString& aCommandText, bool aCreateParams) {
  if (!aCommandText.empty()) {
    if (aCreateParams) {
      SetCommandText(aCommandText);
    } else {
      // Without aCreateParams the new text keeps the existing parameters and their values
      // unchanged.
      Unprepare();
      fCommandText = aCommandText;
    }
  }
  if (fState != csInactive) return;
  if (fCommandText.empty()) throw EADException(u"Command text must not be empty");
  InternalPrepare();
  fState = csPrepared;
}

void TADPhysCommandBase::Unprepare() {
  // Close first, because InternalUnprepare expects no open cursor.
  Close();
  if (fState == csPrepared) {
    InternalUnprepare();
    fState = csInactive;
  }
}

void TADPhysCommandBase::Open(bool /*aBlocked*/) {
  if (fState == csOpen) throw EADException(u"The command is open already");
  Prepare();
  // Cleared before InternalOpen so that a statement with no result columns leaves none behind from
  // an earlier cursor.
  fColumns.clear();
  if (!InternalOpen()) return;  // no result columns: stays prepared
  fState = csOpen;
  try {
    InternalDescribeColumns(fColumns);
  } catch (...) {
    // A cursor is open here, so Close releases it and returns to csPrepared before the describe
    // error passes on.
    Close();
    throw;
  }
}

int32_t TADPhysCommandBase::Define(TADDatSTable& aTable, TADPhysMetaInfoMergeMode /*aMode*/) {
  // A statement without result columns (an update run through Open) defines
  // an empty structure.
  if (fState != csOpen && fState != csPrepared) throw EADException(u"The command is not prepared");
  aTable.SetColumns(fState == csOpen ? fColumns : std::vector<TADDatSColumn>{});
  return aTable.ColumnCount();
}

void TADPhysCommandBase::Fetch(TADDatSTable& aTable, bool aAll, bool /*aBlocked*/) {
  if (fState != csOpen) {
    // Nothing to fetch from a statement that gave no cursor, or from one the
    // last fetch already read to the end.
    if (fState == csPrepared) return;
    throw EADException(u"The command is not prepared");
  }
  if (aTable.ColumnCount() != static_cast<int>(fColumns.size()))
    throw EADException(u"The table's columns do not match the command's result");
  // With 120 rows and aAll false, the calls return 50, 50 and then 20, and the third call closes
  // the cursor. With aAll, any finite count is below INT64_MAX, so one call closes it.
  const int64_t wanted = aAll ? INT64_MAX : kRowsetSize;
  if (InternalFetch(aTable, wanted) < wanted) Close();
}

void TADPhysCommandBase::Close() {
  if (fState != csOpen) return;
  InternalClose();
  fState = csPrepared;
}

void TADPhysCommandBase::Execute(int32_t aTimes, int32_t aOffset, bool /*aBlocked*/) {
  if (aTimes > 1 || aOffset != 0)
    throw EADException(u"Parameter arrays are not supported: a command runs with one set of values");
  Close();
  Prepare();
  fRowsAffected = 0;
  const int64_t n = InternalExecute();
  // Clamped to the int32_t range, so 3000000000 changed rows reads as 2147483647.
  fRowsAffected = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// ---------------------------------------------------------------------------
// Connection

TADPhysConnectionBase::TADPhysConnectionBase(UnicodeString aDriverID, TADConnectionDefParams aParams)
    : fDriverID(std::move(aDriverID)), fParams(std::move(aParams)) {}

TADPhysConnectionBase::~TADPhysConnectionBase() {
  // A transaction holds a reference to its connection, so none can remain.
}

void TADPhysConnectionBase::Open() {
  if (fState == csConnected) return;
  InternalConnect();
  fState = csConnected;
}

void TADPhysConnectionBase::Close() {
  if (fState != csConnected) return;
  InternalDisconnect();
  fState = csDisconnected;
}

IPtr<IADPhysCommand> TADPhysConnectionBase::CreateCommand() {
  if (fState != csConnected) throw EADException(u"The connection is not open");
  return InternalCreateCommand();
}

IPtr<IADPhysTransaction> TADPhysConnectionBase::GetTransaction() {
  // The weak pointer hands out the same live transaction again; a new transaction registers itself
  // in its constructor.
  if (fTransaction) return IPtr<IADPhysTransaction>(fTransaction);
  return IPtr<IADPhysTransaction>(new TADPhysTransaction(this));
}

bool TADPhysConnectionBase::Ping() { return fState == csConnected && InternalPing(); }

// ---------------------------------------------------------------------------
// Transaction

TADPhysTransaction::TADPhysTransaction(TADPhysConnectionBase* aConnection)
    : fConnection(aConnection), fConnectionRef(static_cast<IADPhysConnection*>(aConnection)) {
  fConnection->fTransaction = this;
}

TADPhysTransaction::~TADPhysTransaction() {
  // Clears the weak pointer only if it still names this object. Rolls back a transaction that is
  // still active when the last reference goes, if the connection is still connected.
  if (fConnection->fTransaction == this) fConnection->fTransaction = nullptr;
  if (fActive && fConnection->GetState() == csConnected) {
    try {
      fConnection->InternalTxRollback();
    } catch (...) {
      // A destructor must not throw; the database rolls back on disconnect.
    }
  }
}

int32_t TADPhysTransaction::StartTransaction() {
  if (fActive) throw EADException(u"A transaction is active already");
  if (fConnection->GetState() != csConnected) throw EADException(u"The connection is not open");
  fConnection->InternalTxStart();
  fActive = true;
  return 1;
}

void TADPhysTransaction::Commit() {
  if (!fActive) throw EADException(u"No transaction is active");
  fConnection->InternalTxCommit();
  // fActive clears only after the driver call succeeds, so a failed commit stays active for
  // Rollback or the destructor.
  fActive = false;
}

void TADPhysTransaction::Rollback() {
  if (!fActive) throw EADException(u"No transaction is active");
  fConnection->InternalTxRollback();
  fActive = false;
}
