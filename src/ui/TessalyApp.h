#pragma once
// The application: a QApplication that parses the command line, runs the "Matching Tool" dialog
// modally and ends when the dialog ends.

#include <string>
#include <vector>

#include <QApplication>

namespace tessaly::ui {

class TessalyDlg;
struct StartArguments;

class TessalyApp : public QApplication {
  Q_OBJECT

 public:
  TessalyApp(int& argc, char** argv);
  // Runs the dialog until it ends; returns the program's exit code.
  int Run(const StartArguments& arguments);
};

// Opens the start-up files in the dialog as the "Open" and "Open F,T" / "Open P1,P2,P3" commands do,
// then, with --show, shows the images as "Show" does.
void OpenStartFiles(TessalyDlg& dialog, const StartArguments& arguments);

// The whole program: parses args (without the program name) before any window system is touched, so
// that a bad command line gets its message on stderr and exit code 2 even without a display.
int RunTessaly(int argc, char** argv);

}  // namespace tessaly::ui
