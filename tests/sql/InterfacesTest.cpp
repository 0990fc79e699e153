// Counted references: each object answers for its own interface and for
// IInterface only, starts with no reference, and ends with the last one.

#include <gtest/gtest.h>

#include "ADDatS.h"
#include "SimpleSQL.h"
#include "SimpleSQLInterface.h"

namespace {

int32_t RefCountOf(IInterface* i) { return dynamic_cast<TInterfacedObject*>(i)->RefCount(); }

template <class Own, class... Others, class T>
void ExpectAnswersOnlyFor(const IPtr<T>& obj) {
  EXPECT_TRUE(Supports<Own>(obj));
  EXPECT_TRUE(Supports<IInterface>(obj));
  ([&] { EXPECT_FALSE(Supports<Others>(obj)); }(), ...);
  // Asking adds no lasting reference.
  EXPECT_EQ(RefCountOf(obj.get()), 1);
}

}  // namespace

TEST(Interfaces, EachObjectAnswersForItsInterfaceAndIInterfaceOnly) {
  const IPtr<ISQLConnection> connection = CreateSQLConnection(u"DriverID=SQLite");
  ExpectAnswersOnlyFor<ISQLConnection, ISQLPreparedStatement, ISQLResultSet>(connection);

  IPtr<ISQLPreparedStatement> statement = connection->PrepareStatement(u"SELECT 1");
  ExpectAnswersOnlyFor<ISQLPreparedStatement, ISQLConnection, ISQLResultSet>(statement);

  const IPtr<ISQLResultSet> result = statement->ExecuteQueryPrepared();
  ExpectAnswersOnlyFor<ISQLResultSet, ISQLConnection, ISQLPreparedStatement>(result);

  // A second reference counts, and its release gives it back.
  {
    const IPtr<ISQLResultSet> second = result;
    EXPECT_EQ(RefCountOf(result.get()), 2);
  }
  EXPECT_EQ(RefCountOf(result.get()), 1);
  // The result set outlives its statement.
  statement = nullptr;
  ASSERT_TRUE(result->Next());
  EXPECT_EQ(result->GetInt(1), 1);
}

TEST(Interfaces, ANewObjectHasNoReferenceUntilOneIsTaken) {
  const IPtr<ISQLConnection> connection = CreateSQLConnection(u"DriverID=SQLite");
  // The connection as the factory hands it out: its one reference.
  EXPECT_EQ(RefCountOf(connection.get()), 1);
  auto* raw = new TSQLResultSet(std::make_unique<TADDatSTable>());
  EXPECT_EQ(raw->RefCount(), 0);
  const IPtr<ISQLResultSet> taken(raw);
  EXPECT_EQ(raw->RefCount(), 1);
}
