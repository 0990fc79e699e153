#pragma once
// The data-access platform's calls as the tests make them, each the way the
// SQL layer makes it: open a connection, run a statement and give its count
// of changed rows, run a query and fetch every row into a table.

#include <functional>
#include <memory>

#include "ADDatS.h"
#include "ADParams.h"
#include "ADPhysIntf.h"

namespace testsupport {

// A new connection from a connection string, open.
IPtr<IADPhysConnection> Connect(const UnicodeString& connectionString);

// A command for sql on the connection; its parameters are built from the
// text's markers.
IPtr<IADPhysCommand> Command(const IPtr<IADPhysConnection>& connection, const UnicodeString& sql);

// Runs the command once with its parameters' values (prepared at its first
// run); the rows it changed.
int Update(const IPtr<IADPhysCommand>& command);
int Update(const IPtr<IADPhysConnection>& connection, const UnicodeString& sql);

// Runs the query with its parameters' values (prepared at its first run)
// and fetches every row into a new table; the cursor is closed afterwards,
// also when the fetch fails.
std::unique_ptr<TADDatSTable> Query(const IPtr<IADPhysCommand>& command);
// The same for a new command; bind, when given, sets its parameters first.
std::unique_ptr<TADDatSTable> Query(const IPtr<IADPhysConnection>& connection, const UnicodeString& sql,
                                    const std::function<void(TADParams&)>& bind = nullptr);

}  // namespace testsupport
