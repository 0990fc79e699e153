#include "ExportHook.h"

// Stands in until the export run exists: the export code replaces this
// definition (delete this file when adding it).
void RunExport(TMainForm&) {}
