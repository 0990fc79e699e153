// The statement's calls on its command, with a command that records them,
// and the lookup of parameters by name.
#include "ADDatS.h"
#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADParams.h"
#include "SimpleSQL.h"
#include "SqlTestSupport.h"

namespace {

using sqltest::MessageOf;

// The test and its command share this script. calls receives each call's name, the one named in
// failAt raises after it is recorded, and each Fetch appends rows rows.
struct Script {
  std::vector<std::string> calls;
  std::string failAt;  // the call that raises
  int rows = 2;
};

// Names a call differently when its arguments are not the expected ones, so comparing call lists
// also checks the arguments the statement passes.
class RecordingCommand final : public TInterfacedObjectOf<IADPhysCommand> {
 public:
  RecordingCommand(Script& s, const std::u16string& text) : fScript(s), fText(text) {
    // Parameters come from the text's marker names, so lookups by name have something to find.
    for (auto& n : ParamNamesOf(text)) fParams.Add(n);
  }
  // The destructor is recorded, so a test can see when the last reference to the command goes.
  ~RecordingCommand() override { fScript.calls.push_back("~command"); }

  void SetCommandText(const UnicodeString& t) override { fText = t; }
  UnicodeString GetCommandText() override { return fText; }
  TADParams& GetParams() override { return fParams; }
  TADPhysCommandState GetState() override { return csInactive; }
  IPtr<IADPhysConnection> GetConnection() override { return nullptr; }
  void Prepare(const UnicodeString& text, bool createParams) override {
    Call(text.empty() && createParams ? "prepare" : "prepare(bad arguments)");
  }
  void Unprepare() override { Call("unprepare"); }
  void Open(bool blocked) override { Call(blocked ? "open" : "open(not blocked)"); }
  int32_t Define(TADDatSTable& t, TADPhysMetaInfoMergeMode) override {
    Call("define");
    t.SetColumns({{u"n", dtInt32}});
    return 1;
  }
  // Rows are numbered from fBase, which goes up by one per fetch. With rows 2 the first fetch
  // gives 0 and 1 and the second gives 1 and 2.
  void Fetch(TADDatSTable& t, bool all, bool) override {
    Call(all ? "fetch" : "fetch(not all)");
    for (int i = 0; i < fScript.rows; ++i) {
      t.AppendRow();
      t.SetValue(0, Variant::FromInteger(fBase + i));
    }
    ++fBase;
  }
  void Close() override { Call("close"); }
  void Execute(int32_t times, int32_t offset, bool) override {
    Call(times == 0 && offset == 0 ? "execute" : "execute(bad arguments)");
  }
  int32_t GetRowsAffected() override {
    Call("rowsaffected");
    // This count is what ExecuteUpdatePrepared must return unchanged.
    return 4;
  }

 private:
  void Call(const std::string& name) {
    fScript.calls.push_back(name);
    // The exception carries the code 99 and the state "42000", which the failure tests expect to
    // see unchanged.
    if (name == fScript.failAt) throw EADDBEngineException(u"failed at " + Utf8ToUtf16(name), 99, u"42000");
  }
  Script& fScript;
  UnicodeString fText;
  TADParams fParams;
  int fBase = 0;
};

class StatementTest : public ::testing::Test {
 protected:
  IPtr<ISQLPreparedStatement> Make(const std::u16string& text = u"SELECT :station") {
    return IPtr<ISQLPreparedStatement>(new TSQLPreparedStatement(IPtr<IADPhysCommand>(new RecordingCommand(script, text))));
  }
  using Calls = std::vector<std::string>;
  Script script;
};

TEST_F(StatementTest, FirstQueryPreparesLaterOnesDoNot) {
  auto st = Make();
  st->ExecuteQueryPrepared();
  EXPECT_EQ(script.calls, (Calls{"prepare", "open", "define", "fetch", "close"}));
  script.calls.clear();
  st->ExecuteQueryPrepared();
  EXPECT_EQ(script.calls, (Calls{"open", "define", "fetch", "close"}));
  script.calls.clear();
  EXPECT_EQ(st->ExecuteUpdatePrepared(), 4);
  EXPECT_EQ(script.calls, (Calls{"execute", "rowsaffected"}));
}

TEST_F(StatementTest, UpdateFirstAlsoPreparesOnce) {
  auto st = Make();
  st->ExecuteUpdatePrepared();
  st->ExecuteQueryPrepared();
  EXPECT_EQ(script.calls, (Calls{"prepare", "execute", "rowsaffected", "open", "define", "fetch", "close"}));
}

// "prepare" appears twice because a prepare that raised does not count, so the next run prepares
// again.
TEST_F(StatementTest, FailedPrepareIsTriedAgain) {
  auto st = Make();
  script.failAt = "prepare";
  EXPECT_EQ(MessageOf([&] { st->ExecuteQueryPrepared(); }), u"failed at prepare");
  script.failAt.clear();
  st->ExecuteQueryPrepared();
  EXPECT_EQ(script.calls, (Calls{"prepare", "prepare", "open", "define", "fetch", "close"}));
}

struct FailCase {
  const char* at;
  std::vector<std::string> calls;
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.at; }
};

class StatementFailure : public StatementTest, public ::testing::WithParamInterface<FailCase> {};

// The engine exception must pass up unchanged. Close follows only once Open has succeeded: an open
// that fails is never closed, while a failed define or fetch is.
TEST_P(StatementFailure, PassesUnchangedAndClosesOnceOpen) {
  auto st = Make();
  script.failAt = GetParam().at;
  try {
    st->ExecuteQueryPrepared();
    FAIL();
  } catch (const EADDBEngineException& e) {
    EXPECT_EQ(e.Message(), u"failed at " + Utf8ToUtf16(GetParam().at));
    EXPECT_EQ(e.ErrorCode(), 99);
    EXPECT_EQ(e.SQLState(), u"42000");
  }
  EXPECT_EQ(script.calls, GetParam().calls);
  // Still prepared: the next run does not prepare again.
  script.failAt.clear();
  script.calls.clear();
  st->ExecuteQueryPrepared();
  EXPECT_EQ(script.calls.front(), "open");
}

INSTANTIATE_TEST_SUITE_P(Steps, StatementFailure,
                         ::testing::Values(FailCase{"open", {"prepare", "open"}},
                                           FailCase{"define", {"prepare", "open", "define", "close"}},
                                           FailCase{"fetch", {"prepare", "open", "define", "fetch", "close"}}));

// Dropping the statement destroys the command ("~command" is the last call), yet both result sets
// still read their rows. The first saw fetch base 0, the second base 1.
TEST_F(StatementTest, ResultSetsAreIndependentAndOutliveTheStatement) {
  auto st = Make();
  auto first = st->ExecuteQueryPrepared();
  auto second = st->ExecuteQueryPrepared();
  st = nullptr;
  EXPECT_EQ(script.calls.back(), "~command");
  ASSERT_TRUE(first->Next());
  ASSERT_TRUE(second->Next());
  EXPECT_EQ(first->GetInt(1), 0);
  EXPECT_EQ(second->GetInt(1), 1);
}

// Only A to Z compare without case, so "äbc" does not find :Äbc, and an unknown name raises the
// plain Exception class.
TEST_F(StatementTest, ParameterNamesIgnoreTheCaseOfAToZOnly) {
  auto st = Make(u"SELECT :station, :Äbc");
  st->SetIntByName(u"STATION", 1);
  st->SetIntByName(u"Station", 2);
  st->SetIntByName(u"Äbc", 3);
  EXPECT_EQ(MessageOf([&] { st->SetIntByName(u"äbc", 4); }), u"Invalid param: äbc");
  EXPECT_EQ(MessageOf([&] { st->SetIntByName(u"Nope", 4); }), u"Invalid param: Nope");
  // The plain class, nothing derived from it.
  EXPECT_STREQ(ClassOf([&] { st->SetIntByName(u"x", 1); }), "Exception");
}

}  // namespace
