/*
 * Tests TADDatSTable, a table of typed columns. Rows are appended one at a time, and the setters
 * write cells of the last appended row. Cells are read back through Rows()[i].GetData(column) or
 * GetData(row, column). The cases cross row and block boundaries, set cells through SetValue and
 * through the typed setters, and check empty values against NULL. They also cover out-of-range
 * reads, reference columns, structure changes and removing a half-filled last row.
 */
#include <gtest/gtest.h>

#include "ADDatS.h"
#include "ADError.h"

namespace {

// Column 0 holds i. Column 1 holds "row i" except when i is a multiple of 3, which leaves rows 0,
// 3, 6 and so on unset in that column.
std::unique_ptr<TADDatSTable> TwoColumnTable(int rows) {
  auto owned = std::make_unique<TADDatSTable>();
  TADDatSTable& t = *owned;
  t.AddColumn({u"n", dtInt32});
  t.AddColumn({u"s", dtWideString});
  for (int i = 0; i < rows; ++i) {
    t.AppendRow();
    t.SetValue(0, Variant::FromInteger(i));
    if (i % 3 != 0) t.SetValue(1, Variant::FromUString(u"row " + IntToStr(i)));
  }
  return owned;
}

TEST(DatSTable, RowsKeepOrderAcrossBlocks) {
  const int n = 3000;  // more than two blocks
  auto owned = TwoColumnTable(n);
  const TADDatSTable& t = *owned;
  ASSERT_EQ(t.Rows().Count(), n);
  // Indices on both sides of 1024 and 2048, plus the first and last row.
  for (int i : {0, 1, 1023, 1024, 2047, 2048, n - 1}) {
    EXPECT_EQ(t.Rows()[i].GetData(0), Variant::FromInteger(i));
    if (i % 3 == 0) EXPECT_TRUE(t.Rows()[i].GetData(1).IsNull()) << i;  // unset cells are NULL
    else EXPECT_EQ(t.Rows()[i].GetData(1), Variant::FromUString(u"row " + IntToStr(i)));
  }
}

// Wide rows make blocks of few rows, so the growth of the first block and the
// later whole blocks are both crossed; every kind of cell reads back as
// stored, through SetValue and through the typed Set* calls alike.
TEST(DatSTable, CellsOfEveryKindSurviveBlockGrowth) {
  TADDatSTable t;
  const int columns = 2000;  // 32000 bytes a row: 65 rows a block
  for (int c = 0; c < columns; ++c) t.AddColumn({u"c", dtWideString});
  const std::string big(300000, 'x');  // beyond an arena block
  // The value of a cell depends only on its row and column, so reads can be checked against a
  // fresh call. (row + column) % 9 walks each column through all nine kinds; case 2 holds a NUL
  // and a 0xFF byte.
  auto expected = [&](int row, int column) -> Variant {
    switch ((row + column) % 9) {
      case 0: return Variant::FromInteger(row * 1000 + column);
      case 1: return Variant::FromUString(u"Grüße " + IntToStr(row));
      case 2: return Variant::FromAnsiString(std::string("\0\xFF", 2));
      case 3: return Variant::FromDate(41411.5 + row);
      case 4: return Variant::FromSQLTimeStamp({2013, 5, 17, 14, 30, 0, static_cast<uint32_t>(row)});
      case 5: return Variant::FromBcd({"-12.5"});
      case 6: return Variant::FromUString(u"");
      case 7: return column == 7 && row == 3 ? Variant::FromAnsiString(big) : Variant::Null();
      default: return Variant::FromUInt64(UINT64_MAX - static_cast<uint64_t>(row));
    }
  };
  // The typed setter for a value, where there is one.
  auto setTyped = [&](int column, const Variant& v) {
    // Timestamp and BCD values have no typed setter and go through SetValue. A NULL sets nothing
    // and relies on unset cells reading NULL.
    switch (v.VarType()) {
      case varInteger: t.SetInteger(column, varInteger, v.AsInt64()); break;
      case varUString: t.SetText(column, v.AsUString()); break;
      case varString: t.SetAnsiString(column, v.AsAnsiString().data(), v.AsAnsiString().size()); break;
      case varDate: t.SetFloat(column, varDate, v.AsDouble()); break;
      case varUInt64: t.SetUInt64(column, v.AsUInt64()); break;
      case varNull: break;
      default: t.SetValue(column, v); break;
    }
  };
  const int rows = 200;
  for (int r = 0; r < rows; ++r) {
    t.AppendRow();
    for (int c = 0; c < columns; ++c) {
      // Even rows go through SetValue and odd rows through the typed setters, so both paths cross
      // block growth.
      if (r % 2 == 0) t.SetValue(c, expected(r, c));
      else setTyped(c, expected(r, c));
    }
  }
  // Columns 0 to 8 cover every residue of the nine kinds; the last column checks the far end of a
  // wide row.
  for (int r = 0; r < rows; ++r)
    for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, columns - 1})
      ASSERT_EQ(t.GetData(r, c), expected(r, c)) << r << "," << c;
}

TEST(DatSTable, DirectSettersStoreTheirKinds) {
  TADDatSTable t;
  for (int c = 0; c < 7; ++c) t.AddColumn({u"c", dtWideString});
  t.AppendRow();
  // The variant type given to SetInteger and SetFloat decides the stored kind, here LongWord and
  // Single.
  t.SetInteger(0, varLongWord, 4000000000);
  t.SetFloat(1, varSingle, 0.5);
  t.SetBoolean(2, true);
  t.SetTextUtf8(3, "Gr\xC3\xBC\xC3\x9F\xFF", 7);  // the invalid byte reads as U+FFFD
  t.SetText(4, u"☃");
  t.SetAnsiString(5, "ab", 2);
  t.SetUInt64(6, 7);
  EXPECT_EQ(t.GetData(0, 0), Variant::FromLongWord(4000000000));
  EXPECT_EQ(t.GetData(0, 1), Variant::FromSingle(0.5f));
  EXPECT_EQ(t.GetData(0, 2), Variant::FromBoolean(true));
  EXPECT_EQ(t.GetData(0, 3), Variant::FromUString(u"Grü\u00DF\uFFFD"));
  EXPECT_EQ(t.GetData(0, 4), Variant::FromUString(u"☃"));
  EXPECT_EQ(t.GetData(0, 5), Variant::FromAnsiString("ab"));
  EXPECT_EQ(t.GetData(0, 6), Variant::FromUInt64(7));
  // The table has columns 0 to 6 only.
  EXPECT_THROW(t.SetBoolean(7, true), EAssertionFailed);
}

// An empty text or byte string is a value, not NULL, through every setter,
// also as the very first value of a table (before anything has taken room
// for text).
TEST(DatSTable, EmptyTextAndBytesReadBackEmpty) {
  struct Case {
    const char* Name;
    void (*Set)(TADDatSTable&);
    Variant Expected;
  };
  // Each case uses a fresh table, so its setter writes the very first text. A second row with
  // "next" then checks that the empty value neither reads as NULL nor takes the later text.
  const Case cases[] = {
      {"SetText", [](TADDatSTable& t) { t.SetText(0, std::u16string_view()); }, Variant::FromUString(u"")},
      {"SetTextUtf8", [](TADDatSTable& t) { t.SetTextUtf8(0, nullptr, 0); }, Variant::FromUString(u"")},
      {"SetAnsiString", [](TADDatSTable& t) { t.SetAnsiString(0, nullptr, 0); }, Variant::FromAnsiString("")},
      {"SetValue UString", [](TADDatSTable& t) { t.SetValue(0, Variant::FromUString(u"")); },
       Variant::FromUString(u"")},
      {"SetValue String", [](TADDatSTable& t) { t.SetValue(0, Variant::FromAnsiString("")); },
       Variant::FromAnsiString("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TADDatSTable t;
    t.AddColumn({u"v", dtWideString});
    t.AppendRow();
    c.Set(t);
    t.AppendRow();
    t.SetText(0, u"next");
    EXPECT_EQ(t.GetData(0, 0), c.Expected);
    EXPECT_EQ(t.GetData(1, 0), Variant::FromUString(u"next"));
  }
}

TEST(DatSTable, OutOfRangeReadsFailWithTheAssertion) {
  auto owned = TwoColumnTable(2);
  const TADDatSTable& t = *owned;
  // The unary + turns each captureless lambda into a plain function pointer, so all four share one
  // type in the list. They read row -1 and row 2 of a two-row table, and columns -1 and 2 of two
  // columns.
  for (auto read : {+[](const TADDatSTable& t) { t.Rows()[-1]; }, +[](const TADDatSTable& t) { t.Rows()[2]; },
                    +[](const TADDatSTable& t) { t.Rows()[0].GetData(-1); },
                    +[](const TADDatSTable& t) { t.Rows()[0].GetData(2); }}) {
    try {
      read(t);
      FAIL();
    } catch (const EAssertionFailed& e) {
      const std::string m = e.what();
      // rfind at position 0 tests that the message starts with this prefix.
      EXPECT_EQ(m.rfind("Assertion failure (dac/ADDatS.cpp, line ", 0), 0u) << m;
      EXPECT_EQ(m.back(), ')');
    }
  }
}

// A value set in a dtRowSetRef column is not kept; it reads as Empty, not NULL.
TEST(DatSTable, ReferenceColumnsReadAsEmpty) {
  TADDatSTable t;
  t.AddColumn({u"r", dtRowSetRef});
  t.AppendRow();
  t.SetValue(0, Variant::FromInteger(1));
  EXPECT_TRUE(t.Rows()[0].GetData(0).IsEmpty());
}

TEST(DatSTable, StructureChangeDropsRowsAndNoColumnsTakeNoRows) {
  auto owned = TwoColumnTable(5);
  TADDatSTable& t = *owned;
  // Replacing the columns drops every row.
  t.SetColumns({{u"x", dtDouble}});
  EXPECT_EQ(t.RowCount(), 0);
  // After Clear the table has no columns, and appending a row then throws.
  t.Clear();
  EXPECT_THROW(t.AppendRow(), EADException);
}

// With 1024 rows the next row is index 1024, just past the boundary probed above. The removed row
// is filled once through SetValue and once through SetText. A newly appended row must read NULL in
// both cells, and row 1023 keeps its value.
TEST(DatSTable, RemoveLastRowUndoesAHalfFilledRow) {
  auto owned = TwoColumnTable(1024);
  TADDatSTable& t = *owned;
  t.AppendRow();
  t.SetValue(1, Variant::FromUString(u"half"));
  t.RemoveLastRow();
  EXPECT_EQ(t.RowCount(), 1024);
  t.AppendRow();
  t.SetText(1, u"half");
  t.RemoveLastRow();
  t.AppendRow();
  EXPECT_TRUE(t.GetData(1024, 0).IsNull());
  EXPECT_TRUE(t.GetData(1024, 1).IsNull());
  EXPECT_EQ(t.GetData(1023, 0), Variant::FromInteger(1023));
}

}  // namespace
