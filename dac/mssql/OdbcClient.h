#pragma once
// The ODBC side of the "MSSQL" driver, over unixODBC's wide (UTF-16)
// functions: owned handles, diagnostics, choosing the installed SQL Server
// driver, building a connection string that no value can extend, reading
// result columns into the platform's values and binding parameters.
// sql.h stays in the .cpp; handles are ODBC's opaque pointers.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ADDatS.h"
#include "ADParams.h"
#include "FieldTypes.h"
#include "Variant.h"

namespace odbc {

using Attributes = std::vector<std::pair<UnicodeString, UnicodeString>>;

// One ODBC handle. A connection handle is disconnected before it is freed.
// Statement and connection handles must be freed before the handle they
// were allocated from.
class Handle {
 public:
  Handle() = default;
  // Raises EADDBEngineException with the parent's diagnostics on failure.
  Handle(short type, void* parent);
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept;
  Handle& operator=(Handle&& o) noexcept;
  ~Handle();
  void reset() noexcept;
  // Gives up the handle without freeing it.
  void* release() noexcept { return std::exchange(fHandle, nullptr); }
  void* get() const noexcept { return fHandle; }
  short type() const noexcept { return fType; }
  explicit operator bool() const noexcept { return fHandle != nullptr; }

 private:
  short fType = 0;
  void* fHandle = nullptr;
};

// The one place a failed call becomes an exception: EADDBEngineException
// with every diagnostic record's text, one per line, as the driver manager
// and the driver wrote them; native code and SQLSTATE of the first record.
[[noreturn]] void RaiseError(short handleType, void* handle, short rc);
// Raises when rc is no success (SQL_SUCCESS, SQL_SUCCESS_WITH_INFO).
void Check(short rc, const Handle& h);

// An ODBC 3 environment.
Handle NewEnvironment();

// Names of the installed drivers (SQLDriversW).
std::vector<UnicodeString> InstalledDrivers(const Handle& env);

// The SQL Server drivers looked for, in order of preference.
const std::vector<UnicodeString>& PreferredDrivers();
// The first preferred driver among the installed ones, spelled as
// installed; names compare without regard to case. Raises EADException
// naming every driver looked for when none is installed.
UnicodeString ChooseDriver(const std::vector<UnicodeString>& installed);

// A value as it may stand in a connection string: in braces, with every
// "}" doubled, when it could otherwise end the attribute or add one.
UnicodeString QuoteValue(const UnicodeString& value);
// Splits "key=value;key={va;lue}" into pairs by the same brace rule.
Attributes SplitAttributes(const UnicodeString& text);
// "key=value;..." with each value quoted as needed.
UnicodeString JoinAttributes(const Attributes& attrs);

// Connects with SQLDriverConnectW, no prompt. loginTimeout < 0: not set.
Handle Connect(const Handle& env, const UnicodeString& connectionString, int loginTimeout);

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
// table's last row; NULL leaves the cell Null.
void ReadColumn(void* stmt, unsigned short column, short sqlType, TADDataType type, TADDatSTable& table,
                int tableColumn, ReadBuffers& buffers);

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
  void Bind(void* stmt, unsigned short position, TFieldType type, const TADBindValue& value);
  void Clear();

 private:
  struct Slot;
  std::vector<std::unique_ptr<Slot>> fSlots;
};

// Decimal text as drivers write it (".50", "-.5", "+3", "12.50") made
// canonical, without leading or trailing zeros ("0.5", "-0.5", "3", "12.5"),
// so that every database gives the same text for the same number.
std::string CanonicalDecimal(std::string text);

}  // namespace odbc
