#pragma once
// The physical data-access layer: counted interfaces for the driver manager,
// connections, transactions and commands, and the driver registration.
//
// Ownership: every object is handed out as IPtr<I>. A command and a
// transaction each hold a counted reference to their connection, so the
// connection (and its database handle) lives until the last of them is
// released. The connection does not hold its transaction (it keeps a weak
// pointer to hand out the same one again), so there is no cycle.
//
// Calls block until their work is done; there is no background mode (the
// aBlocked arguments exist for the callers' signatures and change nothing).
//
// Drivers do not implement these interfaces from scratch: they derive from
// TADPhysConnectionBase and TADPhysCommandBase (ADPhysBase.h), which carry the
// shared state machine.

#include <cstdint>
#include <functional>

#include "ADConnDef.h"
#include "Interfaces.h"
#include "SysUtils.h"

class TADParams;
class TADDatSTable;
struct IADPhysConnection;

enum TADPhysCommandState : uint8_t {
  csInactive,  // text set (parameters built), not prepared
  csPrepared,  // prepared, no cursor open
  csOpen,      // cursor open: Define and Fetch allowed
};

enum TADPhysConnectionState : uint8_t { csDisconnected, csConnected };

enum TADPhysManagerState : uint8_t { dmsInactive, dmsActive };

// Define's handling of an existing table structure: mmReset drops the
// table's rows and columns first. The only mode there is.
enum TADPhysMetaInfoMergeMode : uint8_t { mmReset = 0 };

// {6B1C0E9A-3D2F-4C51-9E7B-2A8D4F10C301}
struct IADPhysCommand : IInterface {
  static constexpr TGUID IID{0x6B1C0E9A, 0x3D2F, 0x4C51, {0x9E, 0x7B, 0x2A, 0x8D, 0x4F, 0x10, 0xC3, 0x01}};

  // Sets the text, drops a prepared state, and rebuilds the parameters from
  // the text's markers (ParamNamesOf): one per distinct name, values Null.
  virtual void SetCommandText(const UnicodeString& aText) = 0;
  virtual UnicodeString GetCommandText() = 0;
  // The parameters; the collection lives as long as the command.
  virtual TADParams& GetParams() = 0;
  virtual TADPhysCommandState GetState() = 0;
  virtual IPtr<IADPhysConnection> GetConnection() = 0;

  // A non-empty aCommandText replaces the text first (and, when
  // aCreateParams, rebuilds the parameters); an empty one keeps text and
  // parameters with their values. Does nothing when already prepared. Raises
  // EADException "Command text must not be empty" when the text is empty.
  virtual void Prepare(const UnicodeString& aCommandText = {}, bool aCreateParams = true) = 0;
  // Closes and unprepares; does nothing when not prepared.
  virtual void Unprepare() = 0;
  // Runs the query with the current parameter values and opens its cursor;
  // prepares first when needed. Raises when a cursor is open already.
  virtual void Open(bool aBlocked = false) = 0;
  // Gives aTable one column per result column, in select-list order, after
  // dropping its rows and columns. On a prepared command without an open
  // cursor (the statement gave none) the table gets no columns. Returns the
  // number of columns.
  virtual int32_t Define(TADDatSTable& aTable, TADPhysMetaInfoMergeMode aMode = mmReset) = 0;
  // Appends the cursor's remaining rows (aAll) or the next rowset of 50 rows
  // to aTable, whose columns must be those Define gives. Closes the cursor
  // when the last row has been read. On a prepared command without an open
  // cursor (read to the end already, or none given) it appends nothing.
  virtual void Fetch(TADDatSTable& aTable, bool aAll = true, bool aBlocked = false) = 0;
  // Closes an open cursor, keeping the command prepared; nothing otherwise.
  virtual void Close() = 0;
  // Runs the statement once with the current parameter values; prepares
  // first when needed; leaves no cursor open. aTimes below 2 and aOffset 0
  // mean one run with the one set of values the parameters hold; anything
  // else raises (there are no parameter arrays).
  virtual void Execute(int32_t aTimes = 0, int32_t aOffset = 0, bool aBlocked = false) = 0;
  // Rows changed by the last Execute; 0 when it changed none (CREATE, DROP,
  // ALTER, a SELECT) or the database reports no count.
  virtual int32_t GetRowsAffected() = 0;

 protected:
  ~IADPhysCommand() = default;
};

// {6B1C0E9A-3D2F-4C51-9E7B-2A8D4F10C302}
struct IADPhysTransaction : IInterface {
  static constexpr TGUID IID{0x6B1C0E9A, 0x3D2F, 0x4C51, {0x9E, 0x7B, 0x2A, 0x8D, 0x4F, 0x10, 0xC3, 0x02}};

  // Starts a transaction; returns 1. Raises EADException when one is active
  // already (no nesting).
  virtual int32_t StartTransaction() = 0;
  // Commit or roll back the active transaction; raise EADException when none
  // is active.
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool GetActive() = 0;
  virtual IPtr<IADPhysConnection> GetConnection() = 0;

 protected:
  ~IADPhysTransaction() = default;
};

// {6B1C0E9A-3D2F-4C51-9E7B-2A8D4F10C303}
struct IADPhysConnection : IInterface {
  static constexpr TGUID IID{0x6B1C0E9A, 0x3D2F, 0x4C51, {0x9E, 0x7B, 0x2A, 0x8D, 0x4F, 0x10, 0xC3, 0x03}};

  // Connects; does nothing when connected. On failure the connection stays
  // disconnected and the driver's exception passes on.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual TADPhysConnectionState GetState() = 0;
  // A new command on this connection, holding a reference to it.
  virtual IPtr<IADPhysCommand> CreateCommand() = 0;
  // The connection's transaction object: the one that still exists, else a
  // new one.
  virtual IPtr<IADPhysTransaction> GetTransaction() = 0;
  // True when the database answered.
  virtual bool Ping() = 0;
  virtual const TADConnectionDefParams& GetParams() = 0;
  virtual UnicodeString GetDriverID() = 0;

 protected:
  ~IADPhysConnection() = default;
};

// Makes a new, not yet open connection from parsed connection parameters.
using TADPhysConnectionFactory = std::function<IPtr<IADPhysConnection>(const TADConnectionDefParams&)>;

// {6B1C0E9A-3D2F-4C51-9E7B-2A8D4F10C304}
struct IADPhysManager : IInterface {
  static constexpr TGUID IID{0x6B1C0E9A, 0x3D2F, 0x4C51, {0x9E, 0x7B, 0x2A, 0x8D, 0x4F, 0x10, 0xC3, 0x04}};

  // Makes the manager create connections; activating an active manager
  // changes nothing.
  virtual void Activate() = 0;
  virtual TADPhysManagerState GetState() = 0;

  // A new, not yet open connection for the driver the connection string
  // selects (DriverID, compared without case). A string without "=" (the
  // empty string too) names a stored connection definition; none are kept,
  // so it raises EADException: Connection definition "<name>" is not found.
  // Also raises when DriverID is missing or names no registered driver
  // (message names the id, never the whole string), and when aRequireActive
  // is set while the manager is inactive. Without aRequireActive an inactive
  // manager activates itself.
  virtual IPtr<IADPhysConnection> CreateConnection(const UnicodeString& aConnectionDef,
                                                   bool aRequireActive = true) = 0;

  // Driver registry, guarded by the manager's lock. Registering returns a
  // token; the latest registration of an id wins until it is unregistered.
  virtual uint64_t RegisterDriver(const UnicodeString& aDriverID, TADPhysConnectionFactory aFactory) = 0;
  virtual void UnregisterDriver(uint64_t aToken) = 0;
  virtual bool IsDriverRegistered(const UnicodeString& aDriverID) = 0;

 protected:
  ~IADPhysManager() = default;
};

// The process-wide driver manager, created on the first request and the same
// object afterwards (thread-safe).
IPtr<IADPhysManager> ADPhysManager();

// Registers a driver with the manager for the link's lifetime: the
// constructor registers aFactory under aDriverID, the destructor unregisters
// it. Each driver has a link class derived from this one
// (TADPhysSQLiteDriverLink, TADPhysPgDriverLink, TADPhysMSSQLDriverLink) with
// a parameterless constructor.
class TADPhysDriverLink {
 public:
  TADPhysDriverLink(UnicodeString aDriverID, TADPhysConnectionFactory aFactory);
  virtual ~TADPhysDriverLink();
  TADPhysDriverLink(const TADPhysDriverLink&) = delete;
  TADPhysDriverLink& operator=(const TADPhysDriverLink&) = delete;

  const UnicodeString& DriverID() const { return fDriverID; }

 private:
  UnicodeString fDriverID;
  IPtr<IADPhysManager> fManager;  // keeps the manager alive until unregistered
  uint64_t fToken = 0;
};
