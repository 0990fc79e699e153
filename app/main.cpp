// Program start: the application object, the main window, the message loop.

#include <QApplication>

#include "Application.h"
#include "Main.h"

int main(int argc, char* argv[]) {
  QApplication qtApplication(argc, argv);
  // The program file as the system gives it for this process (/proc/self/exe),
  // whatever the current directory or the name it was started by.
  TApplication application(FromQString(QCoreApplication::applicationFilePath()));
  application.CreateForm(MainForm);
  return application.Run();
}
