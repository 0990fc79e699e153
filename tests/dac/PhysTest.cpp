// The driver manager, driver registration and the shared command and
// connection state machine, on the fake driver.
#include <gtest/gtest.h>

#include "ExceptionMessage.h"

#include "ADError.h"
#include "FakeDriver.h"
#include "PhysCalls.h"

namespace {

// ADPhysManager gives the same object on each call, and a second Activate leaves it active.
TEST(Manager, OneObjectActivatedOnce) {
  IPtr<IADPhysManager> a = ADPhysManager();
  IPtr<IADPhysManager> b = ADPhysManager();
  EXPECT_EQ(a.get(), b.get());
  a->Activate();
  a->Activate();
  EXPECT_EQ(a->GetState(), dmsActive);
}

TEST(Manager, ConnectionStringFailuresNameNoSecret) {
  FakeLog log;
  FakeDriverLink link(u"Fake", log);
  auto m = ADPhysManager();
  m->Activate();
  // A string without '=' is looked up as a connection definition name, and so is the empty string.
  EXPECT_EQ(MessageOf([&] { m->CreateConnection(u"MyPlayout"); }), u"Connection definition \"MyPlayout\" is not found");
  EXPECT_EQ(MessageOf([&] { m->CreateConnection(u""); }), u"Connection definition \"\" is not found");
  const auto unknown = MessageOf([&] { m->CreateConnection(u"DriverID=Oracle;Password=s3cret"); });
  EXPECT_EQ(unknown, u"Driver \"Oracle\" is not registered");
  // With DriverID missing, the message names that key but does not contain the password.
  const auto missing = MessageOf([&] { m->CreateConnection(u"Database=x;Password=s3cret"); });
  EXPECT_EQ(missing.find(u"s3cret"), std::u16string::npos);
  EXPECT_NE(missing.find(u"DriverID"), std::u16string::npos);
  // Key and driver ID both match without case; the returned pointer tests as non-null.
  EXPECT_TRUE(m->CreateConnection(u"driverid=FAKE"));  // id without case
}

// While two links share an ID, the one made last serves new connections; once it is gone the
// earlier one serves again, and once both are gone the ID is no longer registered.
TEST(Manager, LinkRegistersForItsLifetimeAndTheLatestWins) {
  auto m = ADPhysManager();
  FakeLog first, second;
  {
    FakeDriverLink a(u"Twice", first);
    {
      FakeDriverLink b(u"Twice", second);
      m->CreateConnection(u"DriverID=Twice", false);
      EXPECT_EQ(second.calls.size(), 1u);  // "~connection"
    }
    m->CreateConnection(u"DriverID=Twice", false);
    EXPECT_EQ(first.calls.size(), 1u);
  }
  EXPECT_FALSE(m->IsDriverRegistered(u"Twice"));
}

class CommandFixture : public ::testing::Test {
 protected:
  // The log is cleared after connecting and creating the command, so each test sees only its own
  // calls.
  void SetUp() override {
    connection = testsupport::Connect(u"DriverID=Fake");
    command = connection->CreateCommand();
    log.calls.clear();
  }
  // Members are destroyed in reverse order, so the log, declared first, outlives the link,
  // connection and command that may still write to it.
  FakeLog log;
  FakeDriverLink link{u"Fake", log};
  IPtr<IADPhysConnection> connection;
  IPtr<IADPhysCommand> command;
};

TEST_F(CommandFixture, TextBuildsParametersAndPrepareKeepsThem) {
  command->SetCommandText(u"SELECT :a, :b, :A");
  // :A matches :a, so three markers make two parameters.
  ASSERT_EQ(command->GetParams().Count(), 2);
  command->GetParams()[1].SetAsInteger(5);
  command->Prepare();
  command->Prepare();  // prepared already: nothing
  EXPECT_EQ(log.calls, (std::vector<std::string>{"prepare"}));
  EXPECT_EQ(command->GetParams()[1].Value(), Variant::FromInteger(5));
  command->SetCommandText(u"SELECT :x");
  // New text unprepares the command, resets it to inactive, and rebuilds its parameters from the
  // new markers.
  EXPECT_EQ(log.calls.back(), "unprepare");
  EXPECT_EQ(command->GetState(), csInactive);
  EXPECT_EQ(command->GetParams()[0].Name(), u"x");
}

TEST_F(CommandFixture, EmptyTextFailsAtPrepareAndStaysInactive) {
  command->SetCommandText(u"");
  EXPECT_EQ(MessageOf([&] { command->Prepare(); }), u"Command text must not be empty");
  EXPECT_EQ(command->GetState(), csInactive);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(CommandFixture, OpenDefineFetchAllClosesAtTheEnd) {
  command->SetCommandText(u"SELECT n");
  command->Open();
  TADDatSTable table;
  // Define returns the column count, one here; the log shows that Open prepared the command first.
  EXPECT_EQ(command->Define(table), 1);
  command->Fetch(table, true);
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(command->GetState(), csPrepared);  // the cursor closed at its end
  command->Close();                            // nothing to do
  EXPECT_EQ(log.calls, (std::vector<std::string>{"prepare", "open", "fetch", "close"}));
}

// 120 rows are more than one rowset, so a fetch without the all flag stops after kRowsetSize rows
// and leaves the cursor open.
TEST_F(CommandFixture, FetchByRowsetsAndCloseMidway) {
  log.rows = 120;
  command->SetCommandText(u"SELECT n");
  command->Open();
  TADDatSTable table;
  command->Define(table);
  command->Fetch(table, false);
  EXPECT_EQ(table.RowCount(), TADPhysCommandBase::kRowsetSize);
  EXPECT_EQ(command->GetState(), csOpen);
  command->Close();
  EXPECT_EQ(command->GetState(), csPrepared);
  command->Fetch(table, true);  // no cursor: nothing more
  EXPECT_EQ(table.RowCount(), TADPhysCommandBase::kRowsetSize);
}

TEST_F(CommandFixture, OpenTwiceFailsAndWrongTableIsRefused) {
  command->SetCommandText(u"SELECT n");
  command->Open();
  EXPECT_THROW(command->Open(), EADException);
  TADDatSTable other;
  other.AddColumn({u"a", dtInt32});
  other.AddColumn({u"b", dtInt32});
  // The table has two columns while the query defines one, so the fetch is refused.
  EXPECT_THROW(command->Fetch(other), EADException);
}

TEST_F(CommandFixture, ExecuteRunsOnceAndCountsRows) {
  command->SetCommandText(u"UPDATE t SET n=1");
  command->Execute();
  EXPECT_EQ(command->GetRowsAffected(), 7);
  // The second Execute fails without reaching the driver, since the log holds a single execute.
  EXPECT_THROW(command->Execute(2, 0), EADException);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"prepare", "execute"}));
}

// The command holds its connection: dropping the connection first logs nothing, and dropping the
// command then destroys both, the command first.
TEST_F(CommandFixture, CommandKeepsItsConnectionAlive) {
  connection = nullptr;
  EXPECT_TRUE(log.calls.empty());
  command = nullptr;
  EXPECT_EQ(log.calls, (std::vector<std::string>{"~command", "~connection"}));
}

TEST_F(CommandFixture, TransactionIsSharedAndRolledBackWhenDropped) {
  auto tx = connection->GetTransaction();
  EXPECT_EQ(tx.get(), connection->GetTransaction().get());
  // Commit needs a started transaction, and a second start is refused while one is open.
  EXPECT_THROW(tx->Commit(), EADException);
  tx->StartTransaction();
  EXPECT_THROW(tx->StartTransaction(), EADException);
  tx->Commit();
  tx->StartTransaction();
  command = nullptr;
  connection = nullptr;
  tx = nullptr;
  // The transaction left open is rolled back after the command is destroyed and before the
  // connection is.
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"begin", "commit", "begin", "~command", "rollback", "~connection"}));
}

TEST_F(CommandFixture, ConnectionOpensOnceAndRefusesCommandsWhenClosed) {
  connection->Open();
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(connection->Ping());
  connection->Close();
  EXPECT_FALSE(connection->Ping());
  // A closed connection answers Ping with false and creates no commands.
  EXPECT_THROW(connection->CreateCommand(), EADException);
}

}  // namespace
