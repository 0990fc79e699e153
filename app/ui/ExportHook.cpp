#include "ExportHook.h"

#include "Application.h"
#include "ExportRun.h"
#include "Main.h"

namespace {

// The export's boxes, shown through the application's message boxes with the
// application title as caption.
class TApplicationDialogs final : public TExportDialogs {
 public:
  void ShowMessage(const UnicodeString& text) override { Application->ShowMessage(text); }
  void ShowReport(const TStringList& report) override {
    Application->MessageBoxes().ShowReport(Application->Title(), report.Text());
  }
};

}  // namespace

void RunExport(TMainForm& Form) {
  TExportRequest request;
  request.ConnectionString = Form.edConnectionString->Text();
  request.PeriodIndex = Form.cbPeriod->currentIndex();
  request.FirstDay = Form.dtpFirstDay->DateTime();
  request.LastDay = Form.dtpLastDay->DateTime();
  request.SNDMELD = Form.edSNDMELD->Text();
  request.SENDER = Form.edSENDER->Text();
  TApplicationDialogs dialogs;
  RunExport(request, dialogs);
}
