#include "ADDatS.h"

#include "ADError.h"

// The assertion names this file as the build knows it, relative to the
// source root, whatever folder the build runs in.
static constexpr const char* kSourceFile = "dac/ADDatS.cpp";

void TADDatSTable::CheckRow(int aRow, int aLine) const {
  if (aRow < 0 || aRow >= fRowCount) throw EAssertionFailed(kSourceFile, aLine);
}

void TADDatSTable::CheckColumn(int aColumn, int aLine) const {
  if (aColumn < 0 || aColumn >= ColumnCount()) throw EAssertionFailed(kSourceFile, aLine);
}

const Variant& TADDatSTable::CellUnchecked(int aRow, int aColumn) const {
  const auto& block = fBlocks[static_cast<size_t>(aRow >> kRowsPerBlockShift)];
  return block[static_cast<size_t>(aRow & (kRowsPerBlock - 1)) * fColumns.size() + static_cast<size_t>(aColumn)];
}

const TADDatSColumn& TADDatSTable::Column(int aIndex) const {
  CheckColumn(aIndex, __LINE__);
  return fColumns[static_cast<size_t>(aIndex)];
}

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

void TADDatSTable::ClearRows() {
  fBlocks.clear();
  fRowCount = 0;
}

void TADDatSTable::ReserveRows(int aCount) {
  if (aCount > 0) fBlocks.reserve(static_cast<size_t>((aCount + kRowsPerBlock - 1) >> kRowsPerBlockShift));
}

Variant* TADDatSTable::NewRow() {
  if (fColumns.empty()) throw EADException(u"A table without columns cannot take rows");
  if (fRowCount == INT32_MAX) throw EADException(u"The table cannot take more rows");
  const size_t columns = fColumns.size();
  const size_t inBlock = static_cast<size_t>(fRowCount & (kRowsPerBlock - 1));
  if (inBlock == 0) fBlocks.push_back(std::make_unique<Variant[]>(columns * kRowsPerBlock));
  Variant* cells = fBlocks.back().get() + inBlock * columns;
  for (size_t c = 0; c < columns; ++c) cells[c] = Variant::Null();
  ++fRowCount;
  return cells;
}

void TADDatSTable::RemoveLastRow() {
  if (fRowCount == 0) return;
  --fRowCount;
  const size_t inBlock = static_cast<size_t>(fRowCount & (kRowsPerBlock - 1));
  if (inBlock == 0) {
    fBlocks.pop_back();
  } else {
    Variant* cells = fBlocks.back().get() + inBlock * fColumns.size();
    for (size_t c = 0; c < fColumns.size(); ++c) cells[c] = Variant();
  }
}

Variant TADDatSTable::GetData(int aRow, int aColumn) const { return Rows().ItemI(aRow).GetData(aColumn); }

const Variant& TADDatSTable::Cell(int aRow, int aColumn) const {
  CheckRow(aRow, __LINE__);
  CheckColumn(aColumn, __LINE__);
  return CellUnchecked(aRow, aColumn);
}

int TADDatSRows::Count() const { return fTable->RowCount(); }

TADDatSRow TADDatSRows::ItemI(int aIndex) const {
  fTable->CheckRow(aIndex, __LINE__);
  return TADDatSRow(fTable, aIndex);
}

const Variant& TADDatSRow::GetDataRef(int aColumn) const {
  static const Variant kNoValue;
  fTable->CheckColumn(aColumn, __LINE__);
  switch (fTable->fColumns[static_cast<size_t>(aColumn)].DataType) {
    case dtUnknown: case dtRowSetRef: case dtCursorRef: case dtRowRef: case dtArrayRef: case dtParentRowRef:
      return kNoValue;  // the read assigns nothing for these
    default:
      return fTable->CellUnchecked(fIndex, aColumn);
  }
}

Variant TADDatSRow::GetData(int aColumn, TADDatSRowVersion /*aVersion*/) const { return GetDataRef(aColumn); }
