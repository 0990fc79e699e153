#pragma once
// The in-memory table a command fetches into: columns with a TADDataType, and
// rows of cells. A cell takes 16 bytes: numbers, truth values, dates and
// time stamps sit in the cell itself; text and bytes go into arena blocks
// owned by the table (no allocation per value, no copy of old rows when the
// table grows); anything else is kept as a Variant on the side. Reading a
// cell builds one Variant from it.
//
// Drivers append a row with AppendRow() and fill its cells with the Set*
// calls, values straight from the client library's buffers (UTF-8 text is
// stored as it comes and decoded when read; SetValue takes any Variant).
// An empty text or byte string is stored as such and reads back empty, not
// as NULL.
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
#include <string_view>
#include <vector>

#include "FieldTypes.h"
#include "Memory.h"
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
  // The value of 0-based column aColumn; Null for NULL. A column outside
  // 0..ColumnCount-1 raises EAssertionFailed. Columns of the reference kinds
  // and dtUnknown give Empty. All versions are the same: the table holds
  // fetched rows only.
  Variant GetData(int aColumn, TADDatSRowVersion aVersion = rvDefault) const;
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

  // Appends one row of Null cells for the Set* calls, which write 0-based
  // column aColumn of the last row (EAssertionFailed outside the columns). A
  // table without columns cannot take rows (EADException).
  void AppendRow();
  // aKind: varSmallint, varInteger, varShortInt, varByte, varWord,
  // varLongWord, varInt64, varCurrency (scaled by 10000) or varError.
  void SetInteger(int aColumn, TVarType aKind, int64_t aValue);
  void SetUInt64(int aColumn, uint64_t aValue);
  // aKind: varDouble, varSingle or varDate.
  void SetFloat(int aColumn, TVarType aKind, double aValue);
  void SetBoolean(int aColumn, bool aValue);
  // Text, read back as UString; UTF-8 is stored as given and decoded on read
  // (invalid sequences then read as U+FFFD).
  void SetText(int aColumn, std::u16string_view aValue);
  void SetTextUtf8(int aColumn, const char* aData, size_t aLength);
  // 8-bit text or bytes, read back as String.
  void SetAnsiString(int aColumn, const char* aData, size_t aLength);
  // An SQL time stamp, read back as one (the platform's time-stamp variant).
  void SetTimeStamp(int aColumn, const TSQLTimeStamp& aValue);
  // Any value.
  void SetValue(int aColumn, const Variant& aValue);

  // Drops the last row (a driver whose fetch failed half-way through a row).
  void RemoveLastRow();

  // 0-based cell access with the row and column checks of GetData
  // (EAssertionFailed).
  Variant GetData(int aRow, int aColumn) const;

  // The typed getters' way to the common cells without a Variant, with the
  // checks of GetData. Each gives exactly what the getter's conversion of
  // GetData's value would, and returns false, leaving aOut alone, for the
  // cells it does not take (those go through GetData). NULL, and a column
  // of a kind that holds no value, give the empty value.
  // Text cells (UString, OleStr).
  bool TryReadText(int aRow, int aColumn, UnicodeString& aOut) const;
  // Integers, Double, Single, Date and SQL time stamps, as a Double.
  bool TryReadDouble(int aRow, int aColumn, double& aOut) const;
  // Integers that fit 32 bits.
  bool TryReadInteger(int aRow, int aColumn, int32_t& aOut) const;

 private:
  friend class TADDatSRow;
  friend class TADDatSRows;

  struct Cell {
    uint64_t Data;    // the value, a pointer into the arena, or an index
    uint32_t Length;  // text and bytes: units
    uint16_t Kind;    // a TVarType, or one of the private codes
    uint16_t Flags;
  };
  static_assert(sizeof(Cell) == 16);

  void CheckRow(int aRow, int aLine) const;
  void CheckColumn(int aColumn, int aLine) const;
  // The cell for the typed reads, after the checks of GetData; null for a
  // column of a kind that holds no value.
  const Cell* ReadCell(int aRow, int aColumn, int aLine) const;
  Cell* RowCells(int aRow) const;
  Cell& LastRowCell(int aColumn);
  Variant Decode(const Cell& aCell) const;
  void Store(Cell& aCell, Variant&& aValue);
  char* Allocate(size_t aBytes);
  // aCount units of aSize bytes copied into the arena, as the cell's value;
  // none (aData may then be null) gives an empty value.
  Cell StoreUnits(const void* aData, size_t aCount, size_t aSize, uint16_t aKind, uint16_t aFlags);

  std::vector<TADDatSColumn> fColumns;
  // Rows are stored row-major in blocks of fRowsPerBlock rows (a large page
  // each); the first block starts small and grows up to that size, so a
  // small result takes little memory.
  std::vector<TBlock> fBlocks;
  int fRowsPerBlock = 0;
  int fFirstBlockRows = 0;  // capacity of block 0 while it grows
  int fRowCount = 0;
  // Text and bytes.
  std::vector<TBlock> fArena;
  char* fArenaNext = nullptr;
  size_t fArenaLeft = 0;
  size_t fArenaTotal = 0;
  // Values that fit no cell.
  std::vector<Variant> fBoxes;
};
