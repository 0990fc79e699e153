// Program start: the application object, the main window, the message loop.

#include <QCoreApplication>

#include "Application.h"
#include "Main.h"
#include "SimpleSQLInterface.h"

int main(int argc, char* argv[]) {
  // The database drivers are available from the start to the very end.
  InitializeDriverLinks();
  struct TDriverLinksEnd {
    ~TDriverLinksEnd() { FinalizeDriverLinks(); }
  } driverLinksEnd;
  // No command-line argument reaches the toolkit, only the program name.
  const auto qtApplication = CreateQtApplication(argc, argv);
  // The program file as the system gives it for this process (/proc/self/exe),
  // whatever the current directory or the name it was started by.
  TApplication application(FromQString(QCoreApplication::applicationFilePath()));
  application.CreateForm(MainForm);
  return application.Run();
}
