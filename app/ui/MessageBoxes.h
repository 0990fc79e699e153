#pragma once
// The one way the program shows message boxes. The window and the export
// never call the toolkit's boxes directly: tests put a recorder in place of
// the real boxes so that nothing modal blocks them. No toolkit types here, so
// plain code can show boxes too.

#include "SysUtils.h"

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Plain box: the text, no icon, one OK button, modal; returns when closed.
  virtual void ShowMessage(const UnicodeString& Caption, const UnicodeString& Text) = 0;
  // Error box: the text, an error icon, one OK button, modal.
  virtual void ShowError(const UnicodeString& Caption, const UnicodeString& Text) = 0;
};

// The real boxes (QMessageBox, plain text, centred on the screen).
class TQtMessageBoxes final : public IMessageBoxes {
 public:
  void ShowMessage(const UnicodeString& Caption, const UnicodeString& Text) override;
  void ShowError(const UnicodeString& Caption, const UnicodeString& Text) override;
};
