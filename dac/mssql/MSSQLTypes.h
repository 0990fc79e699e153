#pragma once
// Types and values of the "MSSQL" driver: SQL types of result columns to
// data types of the in-memory table, the reading of one column of the
// current row into the table, and the binding of parameters. sql.h stays in
// the .cpp files; statements are ODBC's opaque handles.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ADDatS.h"
#include "ADParams.h"
#include "FieldTypes.h"

namespace mssql {

struct TApi;

// The column data type for the SQL type of a result column.
TADDataType ColumnDataType(short sqlType, uint64_t columnSize);

// Buffers ReadColumn reuses from cell to cell.
struct ReadBuffers {
  std::vector<char> Chunk;
  std::u16string Text;
  std::string Bytes;
};

// Reads column `column` (1-based) of the current row with SQLGetData, in a
// loop for long text and bytes, and stores it in column `tableColumn` of the
// table's last row; NULL leaves the cell Null, an empty text or byte string
// is stored empty.
void ReadColumn(const TApi& api, void* stmt, unsigned short column, short sqlType, TADDataType type,
                TADDatSTable& table, int tableColumn, ReadBuffers& buffers);

// Parameter values bound to a statement; they must stay alive until the
// execution that uses them has returned.
class BoundParams {
 public:
  BoundParams();
  ~BoundParams();
  BoundParams(const BoundParams&) = delete;
  BoundParams& operator=(const BoundParams&) = delete;
  // Binds position (1-based) as an input parameter: the C type follows the
  // value, the SQL type the parameter's data type.
  void Bind(const TApi& api, void* stmt, unsigned short position, TFieldType type, const TADBindValue& value);
  void Clear();

 private:
  struct Slot;
  std::vector<std::unique_ptr<Slot>> fSlots;
};

}  // namespace mssql
