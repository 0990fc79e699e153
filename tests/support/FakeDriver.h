/*
 * A database-free driver built on the platform's command and connection base classes, for tests
 * that check the order of calls. The link registers a factory under an id; each connection it
 * makes, and each command that connection creates, writes to the one FakeLog the test owns, so a
 * single list shows the order across both. Both classes also log their destruction, so the log
 * must outlive every object made from it. A command's fetches continue where the previous one
 * stopped until `rows` rows are used up, and each open starts again from row 0.
 */
#pragma once
// A driver without a database for the state-machine, manager and
// statement-order tests: its command returns `rows` rows of one integer
// column and records the Internal* calls, its connection records connect,
// transactions and its own end.

#include <string>
#include <vector>

#include "ADError.h"
#include "ADPhysBase.h"

// The test sets rows and the two failure switches before running; calls is filled in the order the
// driver's methods run.
struct FakeLog {
  std::vector<std::string> calls;
  int rows = 3;
  bool failPrepare = false;
  bool failFetch = false;
};

class FakeCommand final : public TADPhysCommandBase {
 public:
  FakeCommand(IPtr<IADPhysConnection> c, FakeLog& log) : TADPhysCommandBase(std::move(c)), fLog(log) {}
  ~FakeCommand() override { fLog.calls.push_back("~command"); }

 protected:
  // The call is logged before it raises, so a failed prepare still appears in the log.
  void InternalPrepare() override {
    fLog.calls.push_back("prepare");
    if (fLog.failPrepare) throw EADException(u"prepare failed");
  }
  void InternalUnprepare() noexcept override { fLog.calls.push_back("unprepare"); }
  bool InternalOpen() override {
    fLog.calls.push_back("open");
    // Resetting the row counter here makes each open give the full set of rows again.
    fNext = 0;
    return true;
  }
  void InternalDescribeColumns(std::vector<TADDatSColumn>& cols) override { cols = {{u"n", dtInt32}}; }
  // Gives at most maxRows rows per call and returns how many it gave. With rows 3 and maxRows 2,
  // the first call appends 0 and 1 and returns 2, the second appends 2 and returns 1, and a third
  // returns 0. When failFetch is set it logs "fetch" and raises before appending anything.
  int64_t InternalFetch(TADDatSTable& t, int64_t maxRows) override {
    fLog.calls.push_back("fetch");
    if (fLog.failFetch) throw EADDBEngineException(u"fetch failed", 42, u"HY000");
    int64_t n = 0;
    for (; n < maxRows && fNext < fLog.rows; ++n) {
      t.AppendRow();
      t.SetValue(0, Variant::FromInteger(fNext++));
    }
    return n;
  }
  void InternalClose() noexcept override { fLog.calls.push_back("close"); }
  int64_t InternalExecute() override {
    fLog.calls.push_back("execute");
    return 7;
  }

 private:
  FakeLog& fLog;
  int fNext = 0;
};

class FakeConnection final : public TADPhysConnectionBase {
 public:
  FakeConnection(const TADConnectionDefParams& p, FakeLog& log) : TADPhysConnectionBase(u"Fake", p), fLog(log) {}
  ~FakeConnection() override { fLog.calls.push_back("~connection"); }

 protected:
  void InternalConnect() override {
    fLog.calls.push_back("connect");
    // Connecting fails when the connection parameters hold Fail=1, after "connect" has been
    // logged.
    if (Params().Value(u"Fail") == u"1") throw EADDBEngineException(u"refused", 1);
  }
  void InternalDisconnect() noexcept override { fLog.calls.push_back("disconnect"); }
  IPtr<IADPhysCommand> InternalCreateCommand() override {
    // Each command holds a counted reference to the connection that made it.
    return IPtr<IADPhysCommand>(new FakeCommand(IPtr<IADPhysConnection>(this), fLog));
  }
  bool InternalPing() override { return true; }
  void InternalTxStart() override { fLog.calls.push_back("begin"); }
  void InternalTxCommit() override { fLog.calls.push_back("commit"); }
  void InternalTxRollback() override { fLog.calls.push_back("rollback"); }

 private:
  FakeLog& fLog;
};

// Registers the fake driver under an id for the object's life.
class FakeDriverLink : public TADPhysDriverLink {
 public:
  // The factory captures log by reference, so every connection made under this id writes to the
  // caller's log.
  FakeDriverLink(const UnicodeString& id, FakeLog& log)
      : TADPhysDriverLink(id, [&log](const TADConnectionDefParams& p) {
          return IPtr<IADPhysConnection>(new FakeConnection(p, log));
        }) {}
};
