#pragma once
// The application object: the program start and end, the application title,
// and the default error display that every exception leaving an event
// handler reaches. One instance lives for the whole program (`Application`).

#include <QApplication>
#include <QObject>
#include <QWidget>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "MessageBoxes.h"
#include "SysUtils.h"

// The toolkit's application object for a program started with the command
// line argc/argv. The program reads no argument, so the toolkit gets none
// either (it would take "-reverse", "-style" and the like as settings): it
// receives the program name alone. Once per process, before any window.
std::unique_ptr<QApplication> CreateQtApplication(int argc, char* argv[]);

class TApplication {
 public:
  // ExeName is the full path of the running program file; the title and the
  // program directory come from it. Production passes the real path, tests a
  // path inside a temporary directory.
  explicit TApplication(UnicodeString ExeName);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const UnicodeString& ExeName() const noexcept { return fExeName; }
  // From the program file's name: the part after the last "/", cut at its
  // first ".", lower case from the second character on ("TRAMOVIX" gives
  // "Tramovix", "My.Export.exe" gives "My"). The caption of every box.
  const UnicodeString& Title() const noexcept { return fTitle; }
  static UnicodeString TitleFromExeName(std::u16string_view ExeName);
  // The program file's directory, ending in "/".
  UnicodeString ProgramDirectory() const;

  // The boxes every box of the program goes through, the real ones unless
  // replaced.
  IMessageBoxes& MessageBoxes() const noexcept { return *fMessageBoxes; }
  // Replaces the boxes (tests); nullptr puts the real ones back.
  void SetMessageBoxes(IMessageBoxes* Boxes) noexcept;

  // The default error display: EAbort shows nothing; any other exception
  // shows its message in one error box (see ShowException). Never raises.
  void HandleException(std::exception_ptr E) noexcept;
  // The message, with a full stop added when its last character's code is
  // above that of ".", in an error box captioned with the title.
  void ShowException(const UnicodeString& Message);

  // Runs an event handler; whatever it raises goes to HandleException, so no
  // exception ever reaches the toolkit's event loop.
  template <class F>
  void Guarded(F&& Handler) noexcept {
    try {
      std::forward<F>(Handler)();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }

  // Creates a window owned by the application and stores it in Reference;
  // the first window created becomes the main window.
  template <class TForm>
  void CreateForm(TForm*& Reference) {
    auto form = std::make_unique<TForm>();
    Reference = form.get();
    if (!fMainForm) fMainForm = form.get();
    fComponents.push_back(std::move(form));
  }
  QWidget* MainForm() const noexcept { return fMainForm; }

  // Shows the main window and runs the message loop until it is closed, then
  // destroys the windows (their OnDestroy handlers run then). Gives the
  // program's exit code, always 0.
  int Run();

 private:
  void DestroyComponents() noexcept;

  UnicodeString fExeName;
  UnicodeString fTitle;
  std::unique_ptr<IMessageBoxes> fQtMessageBoxes;
  IMessageBoxes* fMessageBoxes;
  std::vector<std::unique_ptr<QWidget>> fComponents;
  QWidget* fMainForm = nullptr;
};

// The one application object while it exists.
extern TApplication* Application;

// Binds a signal to an event handler that runs through Application->Guarded.
template <class TSender, class TSignal, class F>
QMetaObject::Connection ConnectHandler(TSender* Sender, TSignal Signal, QObject* Context, F Handler) {
  return QObject::connect(Sender, Signal, Context, [Handler = std::move(Handler)] { Application->Guarded(Handler); });
}
