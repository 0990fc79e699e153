#include <gtest/gtest.h>

#include "ADDatS.h"
#include "ADError.h"

namespace {

std::unique_ptr<TADDatSTable> TwoColumnTable(int rows) {
  auto owned = std::make_unique<TADDatSTable>();
  TADDatSTable& t = *owned;
  t.AddColumn({u"n", dtInt32});
  t.AddColumn({u"s", dtWideString});
  for (int i = 0; i < rows; ++i) {
    Variant* cells = t.NewRow();
    cells[0] = Variant::FromInteger(i);
    if (i % 3 != 0) cells[1] = Variant::FromUString(u"row " + IntToStr(i));
  }
  return owned;
}

TEST(DatSTable, RowsKeepOrderAcrossBlocks) {
  const int n = 3000;  // more than two blocks
  auto owned = TwoColumnTable(n);
  const TADDatSTable& t = *owned;
  ASSERT_EQ(t.Rows().Count(), n);
  for (int i : {0, 1, 1023, 1024, 2047, 2048, n - 1}) {
    EXPECT_EQ(t.Rows()[i].GetData(0), Variant::FromInteger(i));
    if (i % 3 == 0) EXPECT_TRUE(t.Rows()[i].GetData(1).IsNull()) << i;  // unset cells are NULL
    else EXPECT_EQ(t.Rows()[i].GetData(1), Variant::FromUString(u"row " + IntToStr(i)));
  }
}

TEST(DatSTable, OutOfRangeReadsFailWithTheAssertion) {
  auto owned = TwoColumnTable(2);
  const TADDatSTable& t = *owned;
  for (auto read : {+[](const TADDatSTable& t) { t.Rows()[-1]; }, +[](const TADDatSTable& t) { t.Rows()[2]; },
                    +[](const TADDatSTable& t) { t.Rows()[0].GetData(-1); },
                    +[](const TADDatSTable& t) { t.Rows()[0].GetData(2); }}) {
    try {
      read(t);
      FAIL();
    } catch (const EAssertionFailed& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("Assertion failure (dac/ADDatS.cpp, line ", 0), 0u) << m;
      EXPECT_EQ(m.back(), ')');
    }
  }
}

TEST(DatSTable, ReferenceColumnsReadAsEmpty) {
  TADDatSTable t;
  t.AddColumn({u"r", dtRowSetRef});
  t.NewRow()[0] = Variant::FromInteger(1);
  EXPECT_TRUE(t.Rows()[0].GetData(0).IsEmpty());
}

TEST(DatSTable, StructureChangeDropsRowsAndNoColumnsTakeNoRows) {
  auto owned = TwoColumnTable(5);
  TADDatSTable& t = *owned;
  t.SetColumns({{u"x", dtDouble}});
  EXPECT_EQ(t.RowCount(), 0);
  t.Clear();
  EXPECT_THROW(t.NewRow(), EADException);
}

TEST(DatSTable, RemoveLastRowUndoesAHalfFilledRow) {
  auto owned = TwoColumnTable(1024);
  TADDatSTable& t = *owned;
  t.NewRow()[1] = Variant::FromUString(u"half");
  t.RemoveLastRow();
  EXPECT_EQ(t.RowCount(), 1024);
  Variant* cells = t.NewRow();
  EXPECT_TRUE(cells[0].IsNull());
  EXPECT_TRUE(cells[1].IsNull());
}

}  // namespace
