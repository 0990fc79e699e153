#pragma once
// The real message boxes: the toolkit's modal boxes, centred on the screen,
// their texts shown as plain text.

#include "MessageBoxes.h"

class TQtMessageBoxes final : public IMessageBoxes {
 public:
  void ShowMessage(const UnicodeString& Caption, const UnicodeString& Text) override;
  void ShowError(const UnicodeString& Caption, const UnicodeString& Text) override;
  void ShowReport(const UnicodeString& Caption, const TStringList& Report) override;
};
