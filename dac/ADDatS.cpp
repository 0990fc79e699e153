/*
 * Stores fetched rows as fixed 16-byte cells laid out row-major in row blocks. Text and bytes are
 * copied into a bump-pointer arena, and values that fit no cell are kept in a side vector of
 * Variants. Drivers call AppendRow and then the Set* methods, which write the last row; Store
 * picks a cell's representation by Variant kind, and Decode and the TryRead* getters turn it back.
 * Cells hold arena pointers and box indices, and a row's width is the column count. So ClearRows
 * frees blocks, arena and boxes together, and every column change calls it first.
 */
#include "ADDatS.h"

#include <bit>
#include <cstring>

#include "ADError.h"
#include "VarConv.h"

#include <algorithm>

// The assertion names this file as the build knows it, relative to the
// source root, whatever folder the build runs in.
static constexpr const char* kSourceFile = "dac/ADDatS.cpp";

namespace {

// Private cell kinds beside the TVarType codes.
constexpr uint16_t kKindBoxed = 0xFFFF;           // Data: index into the boxes
// Decode's default branch reads any Kind it does not list as an index into fBoxes, so kKindBoxed
// needs no case of its own.
constexpr uint16_t kKindPackedTimeStamp = 0xFFFE;  // Data: the fields, packed
// Set in Flags with varUString: Length then counts UTF-8 bytes, not UTF-16 units, and the text is
// converted only when read.
constexpr uint16_t kFlagUtf8 = 1;                  // text stored as UTF-8 bytes

// Minimum arena block while the table is small; Allocate makes each new block as large as all
// earlier ones, so the arena's total roughly doubles until it reaches kLargePage.
constexpr size_t kSmallArenaBlock = size_t{64} << 10;
// Block 0 starts at 16 rows and then doubles (32, 64, …) until it reaches fRowsPerBlock.
constexpr int kFirstBlockRows = 16;

// Year 16 bits, month 4, day 5, hour 5, minute 6, second 6, fractions 20.
bool PackTimeStamp(const TSQLTimeStamp& ts, uint64_t& out) {
  // Any field wider than its bit slot makes packing fail, and the caller boxes the value instead.
  // Year is not checked: its low 16 bits are kept, and UnpackTimeStamp reads them back as int16_t.
  if (ts.Month > 15 || ts.Day > 31 || ts.Hour > 31 || ts.Minute > 63 || ts.Second > 63 || ts.Fractions >= (1u << 20))
    return false;
  // The slots take 62 bits: Year at bit 0, Month at 16, Day at 20, Hour at 25, Minute at 30,
  // Second at 36 and Fractions at 42.
  out = uint64_t{static_cast<uint16_t>(ts.Year)} | uint64_t{ts.Month} << 16 | uint64_t{ts.Day} << 20 |
        uint64_t{ts.Hour} << 25 | uint64_t{ts.Minute} << 30 | uint64_t{ts.Second} << 36 |
        uint64_t{ts.Fractions} << 42;
  return true;
}

// The masks match PackTimeStamp's slot widths, so a packed value unpacks to the same fields.
TSQLTimeStamp UnpackTimeStamp(uint64_t v) {
  TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
  ts.Month = static_cast<uint16_t>((v >> 16) & 0xF);
  ts.Day = static_cast<uint16_t>((v >> 20) & 0x1F);
  ts.Hour = static_cast<uint16_t>((v >> 25) & 0x1F);
  ts.Minute = static_cast<uint16_t>((v >> 30) & 0x3F);
  ts.Second = static_cast<uint16_t>((v >> 36) & 0x3F);
  ts.Fractions = static_cast<uint32_t>((v >> 42) & 0xFFFFF);
  return ts;
}

// Columns of these types hold no value; GetData gives Empty and ReadCell gives null for them
// without reading the cell.
bool IsNoValueType(TADDataType t) {
  switch (t) {
    case dtUnknown: case dtRowSetRef: case dtCursorRef: case dtRowRef: case dtArrayRef: case dtParentRowRef:
      return true;
    default:
      return false;
  }
}

}  // namespace

// aLine comes from the caller, so the assertion names the line of the access that failed.
void TADDatSTable::CheckRow(int aRow, int aLine) const {
  if (aRow < 0 || aRow >= fRowCount) throw EAssertionFailed(kSourceFile, aLine);
}

void TADDatSTable::CheckColumn(int aColumn, int aLine) const {
  if (aColumn < 0 || aColumn >= ColumnCount()) throw EAssertionFailed(kSourceFile, aLine);
}

// With no bounds check, callers must validate aRow. Example: with 100 rows per block, row 250 is
// in block 2 at row 50, that is 50 × column-count cells in. While block 0 is still growing, aRow <
// fRowCount ≤ fFirstBlockRows keeps the offset inside it.
TADDatSTable::Cell* TADDatSTable::RowCells(int aRow) const {
  const auto block = static_cast<size_t>(aRow / fRowsPerBlock);
  const auto inBlock = static_cast<size_t>(aRow % fRowsPerBlock);
  return reinterpret_cast<Cell*>(fBlocks[block].get()) + inBlock * fColumns.size();
}

// The Set* calls only ever write the last row, so they need a row to exist.
TADDatSTable::Cell& TADDatSTable::LastRowCell(int aColumn) {
  if (fRowCount == 0) throw EADException(u"The table has no row to write to");
  CheckColumn(aColumn, __LINE__);
  return RowCells(fRowCount - 1)[aColumn];
}

const TADDatSColumn& TADDatSTable::Column(int aIndex) const {
  CheckColumn(aIndex, __LINE__);
  return fColumns[static_cast<size_t>(aIndex)];
}

// Rows are as wide as the column count, so existing rows cannot outlive a column change.
void TADDatSTable::AddColumn(TADDatSColumn aColumn) {
  ClearRows();
  fColumns.push_back(std::move(aColumn));
}

void TADDatSTable::SetColumns(std::vector<TADDatSColumn> aColumns) {
  ClearRows();
  fColumns = std::move(aColumns);
}

void TADDatSTable::Clear() {
  ClearRows();
  fColumns.clear();
}

// Resetting fRowsPerBlock lets the next AppendRow size blocks for the new column count.
void TADDatSTable::ClearRows() {
  fBlocks.clear();
  fRowsPerBlock = 0;
  fFirstBlockRows = 0;
  fRowCount = 0;
  fArena.clear();
  fArenaNext = nullptr;
  fArenaLeft = 0;
  fArenaTotal = 0;
  fBoxes.clear();
}

void TADDatSTable::AppendRow() {
  if (fColumns.empty()) throw EADException(u"A table without columns cannot take rows");
  if (fRowCount == INT32_MAX) throw EADException(u"The table cannot take more rows");
  const size_t rowBytes = fColumns.size() * sizeof(Cell);
  // At least one row per block, even when one row is wider than a large page. Example: 10 columns
  // give 160 bytes per row.
  if (fRowsPerBlock == 0) fRowsPerBlock = std::max<int>(1, static_cast<int>(kLargePage / rowBytes));
  const int inBlock = fRowCount % fRowsPerBlock;
  if (fRowCount < fRowsPerBlock) {
    // Block 0 grows by doubling until it holds a whole block.
    if (fRowCount == fFirstBlockRows) {
      // Example with 100 rows per block: block 0 holds 16, then 32, then 64, then 100 rows; only
      // the final size uses a large page.
      const int rows = std::min(fRowsPerBlock, std::max(kFirstBlockRows, fFirstBlockRows * 2));
      TBlock grown(rows == fRowsPerBlock ? AllocateLargePageBlock(rows * rowBytes) : AllocateBlock(rows * rowBytes));
      // Copying rows bytewise works because cells are plain data; their arena pointers and box
      // indices do not point into the row blocks.
      if (fRowCount) std::memcpy(grown.get(), fBlocks[0].get(), static_cast<size_t>(fRowCount) * rowBytes);
      if (fBlocks.empty()) fBlocks.push_back(std::move(grown));
      else fBlocks[0] = std::move(grown);
      fFirstBlockRows = rows;
    }
  } else if (inBlock == 0) {
    // Past block 0, a new full block is added each time the row count reaches a multiple of
    // fRowsPerBlock.
    fBlocks.push_back(TBlock(AllocateLargePageBlock(static_cast<size_t>(fRowsPerBlock) * rowBytes)));
  }
  ++fRowCount;
  Cell* cells = RowCells(fRowCount - 1);
  // Every cell starts as Null, so a column that is never set reads as NULL.
  for (size_t c = 0; c < fColumns.size(); ++c) cells[c] = Cell{0, 0, varNull, 0};
}

void TADDatSTable::RemoveLastRow() {
  if (fRowCount == 0) return;
  --fRowCount;
  // The last block is dropped only when the removed row was its only row; block 0 is never dropped
  // here. The row's arena bytes and boxed values stay until ClearRows.
  if (fRowCount >= fRowsPerBlock && fRowCount % fRowsPerBlock == 0) fBlocks.pop_back();
}

char* TADDatSTable::Allocate(size_t aBytes) {
  aBytes = (aBytes + 1) & ~size_t{1};  // keep UTF-16 text aligned
  // A large request gets a block of its own, and the current arena block stays open for later
  // small requests.
  if (aBytes > kLargePage / 8) {
    fArena.push_back(TBlock(AllocateBlock(aBytes)));
    return fArena.back().get();
  }
  // Whatever is left of the current block is abandoned once a request does not fit.
  if (aBytes > fArenaLeft) {
    // Small blocks while the table is small, large pages once it is not.
    const bool large = fArenaTotal >= kLargePage;
    const size_t size = large ? kLargePage : std::max(kSmallArenaBlock, fArenaTotal);
    fArena.push_back(TBlock(large ? AllocateLargePageBlock(size) : AllocateBlock(size)));
    fArenaNext = fArena.back().get();
    fArenaLeft = size;
    fArenaTotal += size;
  }
  char* p = fArenaNext;
  fArenaNext += aBytes;
  fArenaLeft -= aBytes;
  return p;
}

TADDatSTable::Cell TADDatSTable::StoreUnits(const void* aData, size_t aCount, size_t aSize, uint16_t aKind,
                                            uint16_t aFlags) {
  // An empty value takes no arena space: before the first allocation there
  // is no arena to point into, and memcpy must not see a null pointer.
  if (aCount == 0) return Cell{0, 0, aKind, aFlags};
  char* p = Allocate(aCount * aSize);
  std::memcpy(p, aData, aCount * aSize);
  // Length is narrowed to 32 bits; every caller keeps aCount ≤ UINT32_MAX or boxes the value
  // instead.
  return Cell{reinterpret_cast<uintptr_t>(p), static_cast<uint32_t>(aCount), aKind, aFlags};
}

void TADDatSTable::Store(Cell& aCell, Variant&& aValue) {
  const TVarType kind = aValue.VarType();
  // The cell is reset first so that every early return leaves Kind equal to the Variant's kind
  // with no stale Length or Flags.
  aCell = Cell{0, 0, kind, 0};
  switch (kind) {
    case varEmpty: case varNull:
      return;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varCurrency: case varError:
      // All signed and small kinds are kept as 64-bit integer bits; Decode narrows them back by
      // Kind.
      aCell.Data = static_cast<uint64_t>(aValue.AsInt64());
      return;
    case varUInt64:
      aCell.Data = aValue.AsUInt64();
      return;
    case varSingle: case varDouble: case varDate:
      // varSingle is kept as double bits too; Decode and TryReadDouble narrow it back to float.
      aCell.Data = std::bit_cast<uint64_t>(aValue.AsDouble());
      return;
    case varBoolean:
      aCell.Data = aValue.AsBoolean() ? 1 : 0;
      return;
    case varOleStr: case varUString: {
      const UnicodeString& s = aValue.AsUString();
      // Length is 32 bits, so a longer string breaks out of the switch and is boxed.
      if (s.size() > UINT32_MAX) break;
      aCell = StoreUnits(s.data(), s.size(), sizeof(char16_t), kind, 0);
      return;
    }
    case varString: {
      const std::string& s = aValue.AsAnsiString();
      if (s.size() > UINT32_MAX) break;
      aCell = StoreUnits(s.data(), s.size(), 1, kind, 0);
      return;
    }
    case varSQLTimeStamp:
      if (PackTimeStamp(aValue.AsSQLTimeStamp(), aCell.Data)) {
        aCell.Kind = kKindPackedTimeStamp;
        return;
      }
      break;
    default:
      break;
  }
  // Reached by unlisted kinds, oversized strings and time stamps that do not pack.
  aCell.Kind = kKindBoxed;
  aCell.Data = fBoxes.size();
  fBoxes.push_back(std::move(aValue));
}

Variant TADDatSTable::Decode(const Cell& aCell) const {
  // Both views of Data are computed up front; each case uses only the one that fits its Kind.
  const auto i = static_cast<int64_t>(aCell.Data);
  const auto* bytes = reinterpret_cast<const char*>(static_cast<uintptr_t>(aCell.Data));
  switch (aCell.Kind) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant::FromSmallint(static_cast<int16_t>(i));
    case varInteger: return Variant::FromInteger(static_cast<int32_t>(i));
    case varShortInt: return Variant::FromShortInt(static_cast<int8_t>(i));
    case varByte: return Variant::FromByte(static_cast<uint8_t>(i));
    case varWord: return Variant::FromWord(static_cast<uint16_t>(i));
    case varLongWord: return Variant::FromLongWord(static_cast<uint32_t>(i));
    case varInt64: return Variant::FromInt64(i);
    case varCurrency: return Variant::FromCurrencyScaled(i);
    case varError: return Variant::FromError(static_cast<int32_t>(i));
    case varUInt64: return Variant::FromUInt64(aCell.Data);
    case varSingle: return Variant::FromSingle(static_cast<float>(std::bit_cast<double>(aCell.Data)));
    case varDouble: return Variant::FromDouble(std::bit_cast<double>(aCell.Data));
    case varDate: return Variant::FromDate(std::bit_cast<double>(aCell.Data));
    case varBoolean: return Variant::FromBoolean(aCell.Data != 0);
    case varOleStr: case varUString: {
      UnicodeString text;
      if (aCell.Flags & kFlagUtf8) {
        text = Utf8ToUtf16(std::string_view(bytes, aCell.Length));
      } else if (aCell.Length) {
        text.resize(aCell.Length);
        std::memcpy(text.data(), bytes, aCell.Length * sizeof(char16_t));
      }
      return aCell.Kind == varOleStr ? Variant::FromOleStr(std::move(text)) : Variant::FromUString(std::move(text));
    }
    case varString: return Variant::FromAnsiString(aCell.Length ? std::string(bytes, aCell.Length) : std::string());
    case kKindPackedTimeStamp: return Variant::FromSQLTimeStamp(UnpackTimeStamp(aCell.Data));
    // Only kKindBoxed cells reach this branch, with Data set by Store to the value's fBoxes index.
    default: return fBoxes[aCell.Data];  // boxed
  }
}

void TADDatSTable::SetInteger(int aColumn, TVarType aKind, int64_t aValue) {
  LastRowCell(aColumn) = Cell{static_cast<uint64_t>(aValue), 0, aKind, 0};
}

void TADDatSTable::SetUInt64(int aColumn, uint64_t aValue) { LastRowCell(aColumn) = Cell{aValue, 0, varUInt64, 0}; }

void TADDatSTable::SetFloat(int aColumn, TVarType aKind, double aValue) {
  LastRowCell(aColumn) = Cell{std::bit_cast<uint64_t>(aValue), 0, aKind, 0};
}

void TADDatSTable::SetBoolean(int aColumn, bool aValue) {
  LastRowCell(aColumn) = Cell{aValue ? 1u : 0u, 0, varBoolean, 0};
}

void TADDatSTable::SetText(int aColumn, std::u16string_view aValue) {
  Cell& cell = LastRowCell(aColumn);
  // Store boxes this text, because its own length check also fails.
  if (aValue.size() > UINT32_MAX) Store(cell, Variant::FromUString(UnicodeString(aValue)));
  else cell = StoreUnits(aValue.data(), aValue.size(), sizeof(char16_t), varUString, 0);
}

void TADDatSTable::SetTextUtf8(int aColumn, const char* aData, size_t aLength) {
  Cell& cell = LastRowCell(aColumn);
  // Text too long for Length is converted now and boxed as a UString.
  if (aLength > UINT32_MAX) Store(cell, Variant::FromUString(Utf8ToUtf16(std::string_view(aData, aLength))));
  else cell = StoreUnits(aData, aLength, 1, varUString, kFlagUtf8);
}

void TADDatSTable::SetAnsiString(int aColumn, const char* aData, size_t aLength) {
  Cell& cell = LastRowCell(aColumn);
  if (aLength > UINT32_MAX) Store(cell, Variant::FromAnsiString(std::string(aData, aLength)));
  else cell = StoreUnits(aData, aLength, 1, varString, 0);
}

void TADDatSTable::SetTimeStamp(int aColumn, const TSQLTimeStamp& aValue) {
  Cell& cell = LastRowCell(aColumn);
  uint64_t packed = 0;
  // Fields that do not pack are boxed as a full SQL time stamp Variant.
  if (PackTimeStamp(aValue, packed)) cell = Cell{packed, 0, kKindPackedTimeStamp, 0};
  else Store(cell, Variant::FromSQLTimeStamp(aValue));
}

// Store takes an rvalue, so the value is copied first.
void TADDatSTable::SetValue(int aColumn, const Variant& aValue) { Store(LastRowCell(aColumn), Variant(aValue)); }

// Going through ItemI performs the row check before the column check in TADDatSRow::GetData.
Variant TADDatSTable::GetData(int aRow, int aColumn) const { return Rows().ItemI(aRow).GetData(aColumn); }

int TADDatSRows::Count() const { return fTable->RowCount(); }

TADDatSRow TADDatSRows::ItemI(int aIndex) const {
  fTable->CheckRow(aIndex, __LINE__);
  return TADDatSRow(fTable, aIndex);
}

Variant TADDatSRow::GetData(int aColumn, TADDatSRowVersion /*aVersion*/) const {
  fTable->CheckColumn(aColumn, __LINE__);
  // The type check comes after the column check, so a bad column raises before fColumns is
  // indexed.
  if (IsNoValueType(fTable->fColumns[static_cast<size_t>(aColumn)].DataType)) return Variant();  // no read for these
  return fTable->Decode(fTable->RowCells(fIndex)[aColumn]);
}

const TADDatSTable::Cell* TADDatSTable::ReadCell(int aRow, int aColumn, int aLine) const {
  CheckRow(aRow, aLine);
  CheckColumn(aColumn, aLine);
  // Mirrors TADDatSRow::GetData, so the typed reads treat no-value columns the same way.
  if (IsNoValueType(fColumns[static_cast<size_t>(aColumn)].DataType)) return nullptr;
  return &RowCells(aRow)[aColumn];
}

bool TADDatSTable::TryReadText(int aRow, int aColumn, UnicodeString& aOut) const {
  const Cell* cell = ReadCell(aRow, aColumn, __LINE__);
  // A no-value column and a NULL both give empty text with success, matching GetData converted to
  // text.
  if (!cell || cell->Kind == varNull) {
    aOut.clear();
    return true;
  }
  if (cell->Kind != varUString && cell->Kind != varOleStr) return false;
  const auto* bytes = reinterpret_cast<const char*>(static_cast<uintptr_t>(cell->Data));
  aOut.clear();
  // aOut is cleared before appending, so the result matches Decode's conversion.
  if (cell->Flags & kFlagUtf8) AppendUtf8AsUtf16(aOut, std::string_view(bytes, cell->Length));
  else aOut.assign(reinterpret_cast<const char16_t*>(bytes), cell->Length);
  return true;
}

// Currency, UInt64, Boolean, strings and boxed cells return false and leave aOut unchanged, so the
// caller takes the Variant path.
bool TADDatSTable::TryReadDouble(int aRow, int aColumn, double& aOut) const {
  const Cell* cell = ReadCell(aRow, aColumn, __LINE__);
  if (!cell) {
    aOut = 0.0;
    return true;
  }
  const auto i = static_cast<int64_t>(cell->Data);
  switch (cell->Kind) {
    case varNull: aOut = 0.0; return true;
    case varSmallint: aOut = static_cast<int16_t>(i); return true;
    case varInteger: aOut = static_cast<int32_t>(i); return true;
    case varShortInt: aOut = static_cast<int8_t>(i); return true;
    case varByte: aOut = static_cast<uint8_t>(i); return true;
    case varWord: aOut = static_cast<uint16_t>(i); return true;
    case varLongWord: aOut = static_cast<uint32_t>(i); return true;
    case varInt64: aOut = static_cast<double>(i); return true;
    case varSingle: aOut = static_cast<float>(std::bit_cast<double>(cell->Data)); return true;
    case varDouble: case varDate: aOut = std::bit_cast<double>(cell->Data); return true;
    // Packed time stamps are converted to a TDateTime double; boxed ones are not handled here.
    case kKindPackedTimeStamp: aOut = SQLTimeStampToDateTime(UnpackTimeStamp(cell->Data)); return true;
    default: return false;
  }
}

// LongWord and Int64 are refused even though they are integers, since their values may not fit 32
// bits.
bool TADDatSTable::TryReadInteger(int aRow, int aColumn, int32_t& aOut) const {
  const Cell* cell = ReadCell(aRow, aColumn, __LINE__);
  if (!cell) {
    aOut = 0;
    return true;
  }
  const auto i = static_cast<int64_t>(cell->Data);
  switch (cell->Kind) {
    case varNull: aOut = 0; return true;
    case varSmallint: aOut = static_cast<int16_t>(i); return true;
    case varInteger: aOut = static_cast<int32_t>(i); return true;
    case varShortInt: aOut = static_cast<int8_t>(i); return true;
    case varByte: aOut = static_cast<uint8_t>(i); return true;
    case varWord: aOut = static_cast<uint16_t>(i); return true;
    default: return false;
  }
}
