/*
 * Sets up the toolkit application with the program name as its only argument, and the one
 * application object that owns the windows and the real message boxes. Every exception that leaves
 * an event handler through Guarded ends in HandleException, which shows its message in an error
 * box captioned with the title derived from the program file's name.
 */
#include "Application.h"

#include <QApplication>
#include <QIcon>
#include <string>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "Controls.h"
#include "QtMessageBoxes.h"
#include "Version.h"

TApplication* Application = nullptr;

std::unique_ptr<QApplication> CreateQtApplication(int argc, char* argv[]) {
  // The toolkit keeps argc and argv for the application object's whole life.
  static std::string programName;
  static char* toolkitArgv[2];
  static int toolkitArgc;
  // A program may be started with no arguments at all, not even its name.
  programName = argc > 0 && argv && argv[0] ? argv[0] : "TRAMOVIX";
  toolkitArgv[0] = programName.data();
  toolkitArgv[1] = nullptr;
  toolkitArgc = 1;
  return std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
}

static void InitResources() { Q_INIT_RESOURCE(tramovix); }

// The members are initialised in declaration order: fExeName before fTitle, and fQtMessageBoxes
// before fMessageBoxes, which points into it.
TApplication::TApplication(UnicodeString ExeName)
    : fExeName(std::move(ExeName)),
      fTitle(TitleFromExeName(fExeName)),
      fQtMessageBoxes(std::make_unique<TQtMessageBoxes>()),
      fMessageBoxes(fQtMessageBoxes.get()) {
  InitResources();
  QCoreApplication::setApplicationVersion(QStringLiteral(TRAMOVIX_VERSION_STRING));
  QApplication::setWindowIcon(TramovixIcon());
  Application = this;
}

TApplication::~TApplication() {
  DestroyComponents();
  // The global is cleared only when it still refers to this object.
  if (Application == this) Application = nullptr;
}

UnicodeString TApplication::TitleFromExeName(std::u16string_view ExeName) {
  const size_t slash = ExeName.rfind(u'/');
  std::u16string_view name = slash == std::u16string_view::npos ? ExeName : ExeName.substr(slash + 1);
  name = name.substr(0, name.find(u'.'));
  UnicodeString title;
  size_t i = 0;
  bool first = true;
  while (i < name.size()) {
    // One character, a surrogate pair counting as one.
    UChar32 c;
    U16_NEXT(name.data(), i, name.size(), c);
    // Only the first character keeps its case; every later one is lowered, also outside ASCII.
    if (!first) c = u_tolower(c);
    first = false;
    if (U_IS_BMP(c)) {
      title.push_back(static_cast<char16_t>(c));
    } else {
      title.push_back(static_cast<char16_t>(U16_LEAD(c)));
      title.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return title;
}

UnicodeString TApplication::ProgramDirectory() const {
  const size_t slash = fExeName.rfind(u'/');
  // A name without any "/" gives "/" alone.
  UnicodeString dir = slash == UnicodeString::npos ? UnicodeString() : fExeName.substr(0, slash + 1);
  if (dir.empty() || dir.back() != u'/') dir += u'/';
  return dir;
}

void TApplication::SetMessageBoxes(IMessageBoxes* Boxes) noexcept {
  fMessageBoxes = Boxes ? Boxes : fQtMessageBoxes.get();
}

void TApplication::HandleException(std::exception_ptr E) noexcept {
  try {
    try {
      std::rethrow_exception(E);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
      ShowException(e.Message());
    } catch (const std::exception& e) {
      ShowException(Utf8ToUtf16(e.what()));
    } catch (...) {
      ShowException(u"Unknown exception");
    }
  } catch (...) {
    // The display itself failed (no memory for the box): nothing is left to
    // show it with, and the loop must go on.
  }
}

void TApplication::ShowException(const UnicodeString& Message) {
  UnicodeString text = Message;
  // "Fehler" gets a full stop, since 'r' is above '.'; a message ending in ")" (0x29) or "!"
  // (0x21) keeps its last character as it is.
  if (!text.empty() && text.back() > u'.') text += u'.';
  MessageBoxes().ShowError(fTitle, text);
}

int TApplication::Run() {
  if (fMainForm) {
    fMainForm->show();
    QApplication::exec();
  }
  // Also runs when there is no main window; the destructor calls it again, which finds the list
  // empty.
  DestroyComponents();
  return 0;
}

void TApplication::DestroyComponents() noexcept {
  // Cleared first, so the main window is no longer referenced once it is destroyed.
  fMainForm = nullptr;
  while (!fComponents.empty()) {
    // Windows go in reverse order of creation, and each one is off the list before its destructor
    // runs.
    auto last = std::move(fComponents.back());
    fComponents.pop_back();
    last.reset();
  }
}
