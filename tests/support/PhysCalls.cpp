/*
 * Helpers that drive the platform's manager, connection and command interfaces in the order the
 * SQL layer uses them. Connect and Command produce the objects, and Update and Query run them. The
 * tests call these instead of repeating the sequences.
 */
#include "PhysCalls.h"

namespace testsupport {

// The manager is activated before any connection is created from it.
IPtr<IADPhysConnection> Connect(const UnicodeString& connectionString) {
  IPtr<IADPhysManager> manager = ADPhysManager();
  manager->Activate();
  IPtr<IADPhysConnection> connection = manager->CreateConnection(connectionString, true);
  connection->Open();
  return connection;
}

IPtr<IADPhysCommand> Command(const IPtr<IADPhysConnection>& connection, const UnicodeString& sql) {
  IPtr<IADPhysCommand> command = connection->CreateCommand();
  command->SetCommandText(sql);
  return command;
}

int Update(const IPtr<IADPhysCommand>& command) {
  // Prepare comes before Execute, and the count returned is the one the command reports after
  // executing.
  command->Prepare();
  command->Execute();
  return command->GetRowsAffected();
}

int Update(const IPtr<IADPhysConnection>& connection, const UnicodeString& sql) {
  return Update(Command(connection, sql));
}

std::unique_ptr<TADDatSTable> Query(const IPtr<IADPhysCommand>& command) {
  // Prepare and Open run outside the try, so a failure in either of them does not lead to a Close
  // call.
  command->Prepare();
  command->Open();
  auto table = std::make_unique<TADDatSTable>();
  try {
    command->Define(*table);
    command->Fetch(*table, true);
  } catch (...) {
    // A failed Define or Fetch still closes the cursor, then the same exception is raised again.
    command->Close();
    throw;
  }
  command->Close();
  return table;
}

std::unique_ptr<TADDatSTable> Query(const IPtr<IADPhysConnection>& connection, const UnicodeString& sql,
                                    const std::function<void(TADParams&)>& bind) {
  const IPtr<IADPhysCommand> command = Command(connection, sql);
  // bind sees the parameters built from the text's markers and runs before the query is prepared.
  if (bind) bind(command->GetParams());
  return Query(command);
}

}  // namespace testsupport
