#pragma once
// The export run behind "Export erstellen". TMainForm::btnExportClick calls
// RunExport with the window; the export reads the window's controls
// (edConnectionString->Text(), cbPeriod->currentIndex(),
// dtpFirstDay->DateTime(), dtpLastDay->DateTime(), edSNDMELD->Text(),
// edSENDER->Text()) and shows its boxes with Application->ShowMessage.
// Whatever it raises reaches the application's error display.

class TMainForm;

void RunExport(TMainForm& Form);
