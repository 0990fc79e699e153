#pragma once
// The in-memory table a command fetches into: columns with a TADDataType, and
// rows of Variant cells stored row-major in blocks (no per-row allocation,
// no copy of old rows when the table grows).
//
// Cell convention (what a driver stores, what GetData hands out):
//   NULL                          Null
//   dtBoolean                     Boolean
//   dtSByte, dtInt16, dtInt32     ShortInt, Smallint, Integer
//   dtByte, dtUInt16, dtUInt32    Byte, Word, LongWord
//   dtInt64, dtUInt64             Int64, UInt64
//   dtSingle, dtDouble, dtExtended Double
//   dtCurrency                    Currency
//   dtBCD, dtFmtBCD               BCD (TBcd)
//   dtDateTime                    Date (TDateTime)
//   dtDate, dtTime, dtDateTimeStamp  SQL time stamp (a dtTime value carries
//                                 the date 1899-12-30)
//   dtTimeInterval*               interval
//   dtAnsiString, dtMemo, dtBlob, dtHBlob, dtHMemo, dtHBFile
//                                 String (8-bit; the stored bytes)
//   dtWideString, dtWideMemo, dtXML, dtWideHMemo, dtGUID  UString
//   dtByteString                  array of Byte
// A driver may store a value of another kind when the database delivers one
// that does not fit the column's type (an SQLite cell whose storage class
// differs from the declared type, an INTEGER beyond 32 bits); the getters
// convert by the value's kind, so such a cell still reads sensibly.

#include <cstdint>
#include <memory>
#include <vector>

#include "FieldTypes.h"
#include "Variant.h"

struct TADDatSColumn {
  UnicodeString Name;
  TADDataType DataType = dtUnknown;
  uint32_t Size = 0;       // characters or bytes when the database says; else 0
  int16_t Precision = 0;   // decimals: digits in all; else 0
  int16_t Scale = 0;       // decimals: digits after the point; else 0
};

enum TADDatSRowVersion : uint8_t { rvDefault, rvCurrent, rvOriginal };

class TADDatSTable;

// A light handle on one row of a table (table pointer and index); valid while
// the table lives.
class TADDatSRow {
 public:
  TADDatSRow(const TADDatSTable* aTable, int aIndex) : fTable(aTable), fIndex(aIndex) {}
  // The value of 0-based column aColumn, a copy; Null for NULL. A column
  // outside 0..ColumnCount-1 raises EAssertionFailed. Columns of the
  // reference kinds and dtUnknown give Empty. All versions are the same: the
  // table holds fetched rows only.
  Variant GetData(int aColumn, TADDatSRowVersion aVersion = rvDefault) const;
  // The same value without a copy, valid until the table changes.
  const Variant& GetDataRef(int aColumn) const;
  int Index() const { return fIndex; }

 private:
  const TADDatSTable* fTable;
  int fIndex;
};

// The table's rows: Count() and the row at a 0-based index.
class TADDatSRows {
 public:
  explicit TADDatSRows(const TADDatSTable* aTable) : fTable(aTable) {}
  int Count() const;
  // An index outside 0..Count()-1 raises EAssertionFailed before any row is
  // touched.
  TADDatSRow ItemI(int aIndex) const;
  TADDatSRow operator[](int aIndex) const { return ItemI(aIndex); }

 private:
  const TADDatSTable* fTable;
};

class TADDatSTable {
 public:
  TADDatSTable() = default;
  TADDatSTable(const TADDatSTable&) = delete;
  TADDatSTable& operator=(const TADDatSTable&) = delete;

  // Structure. Changing the columns drops every row.
  int ColumnCount() const { return static_cast<int>(fColumns.size()); }
  const TADDatSColumn& Column(int aIndex) const;  // EAssertionFailed outside
  const std::vector<TADDatSColumn>& Columns() const { return fColumns; }
  void AddColumn(TADDatSColumn aColumn);
  void SetColumns(std::vector<TADDatSColumn> aColumns);
  void Clear();  // rows and columns

  // Rows.
  TADDatSRows Rows() const { return TADDatSRows(this); }
  int RowCount() const { return fRowCount; }
  void ClearRows();
  // Room for this many rows in all (a hint; drivers that know the row count
  // call it once before fetching).
  void ReserveRows(int aCount);
  // Appends one row whose ColumnCount() cells are all Null and returns its
  // first cell, for the driver to fill in place: cells[c] = Variant::From...
  // The pointer is valid until the next change of the table. A table without
  // columns cannot take rows (EADException).
  Variant* NewRow();
  // Drops the last row (a driver whose fetch failed half-way through a row).
  void RemoveLastRow();

  // 0-based cell access with the row and column checks of GetData
  // (EAssertionFailed).
  Variant GetData(int aRow, int aColumn) const;
  const Variant& Cell(int aRow, int aColumn) const;

 private:
  friend class TADDatSRow;
  friend class TADDatSRows;
  static constexpr int kRowsPerBlockShift = 10;  // 1024 rows per block
  static constexpr int kRowsPerBlock = 1 << kRowsPerBlockShift;

  void CheckRow(int aRow, int aLine) const;
  void CheckColumn(int aColumn, int aLine) const;
  const Variant& CellUnchecked(int aRow, int aColumn) const;

  std::vector<TADDatSColumn> fColumns;
  std::vector<std::unique_ptr<Variant[]>> fBlocks;
  int fRowCount = 0;
};
