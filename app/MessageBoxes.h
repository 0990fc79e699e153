#pragma once
// The one way the program shows message boxes. The window and the export run
// never call the toolkit's boxes directly: the application object holds the
// current boxes (the real ones, or a recorder in tests, so that nothing modal
// blocks them). No toolkit types here, so plain code can show boxes too.
// Every box is modal and returns when the user has closed it.

#include "Classes.h"
#include "SysUtils.h"

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Plain box: the text, no icon, one OK button.
  virtual void ShowMessage(const UnicodeString& Caption, const UnicodeString& Text) = 0;
  // Error box: the text, an error icon, one OK button.
  virtual void ShowError(const UnicodeString& Caption, const UnicodeString& Text) = 0;
  // The plain box for a whole report: its lines one under the other, the
  // report's characters as they are. A long report scrolls inside a box that
  // never grows beyond the screen, and can be selected and copied (lines
  // joined with LF). The box reads the lines it shows from Report while it
  // is open, so Report must stay as it is until the call returns.
  virtual void ShowReport(const UnicodeString& Caption, const TStringList& Report) = 0;
};
