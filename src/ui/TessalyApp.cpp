#include "ui/TessalyApp.h"

#include <iostream>

#include <QScreen>
#include <QThread>

#include "ui/RuntimeDir.h"
#include "ui/StartArguments.h"
#include "ui/TessalyDlg.h"
#include "version/BuildVersion.h"

namespace tessaly::ui {

TessalyApp::TessalyApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tessaly"));
}

int TessalyApp::Run(const StartArguments& arguments) {
  TessalyDlg dialog;
  setWindowIcon(dialog.windowIcon());
  dialog.show();
  // In the top-left corner of the screen, so that the result windows have the rest of it. A window
  // manager adds the frame a moment after the window is shown; the corner is the frame's.
  for (int wait = 0; wait < 25 && platformName() == QLatin1String("xcb") &&
                     dialog.frameGeometry() == dialog.geometry();
       ++wait) {
    processEvents();
    QThread::msleep(10);
  }
  if (const QScreen* screen = dialog.screen()) {
    const QSize frame = dialog.frameGeometry().size() - dialog.geometry().size();
    dialog.FitToScreen(screen->availableGeometry().size() - frame);
    dialog.move(screen->availableGeometry().topLeft());
  }
  processEvents();
  dialog.RunGuarded([&] { OpenStartFiles(dialog, arguments); });
  dialog.exec();  // whatever the result, the program ends with the dialog
  return 0;
}

void OpenStartFiles(TessalyDlg& dialog, const StartArguments& arguments) {
  if (!arguments.images.empty()) {
    std::array<std::optional<std::string>, 3> paths;
    for (size_t k = 0; k < arguments.images.size() && k < 3; ++k) paths[k] = arguments.images[k];
    dialog.OpenImageFiles(paths);
  }
  if (arguments.fundamentalMatrix && arguments.trifocalTensor) {
    dialog.SetPvtTensor(arguments.pvtTensor);
    dialog.OpenGeometryFiles(*arguments.fundamentalMatrix, *arguments.trifocalTensor);
  } else if (arguments.cameras) {
    dialog.OpenCameraFiles(*arguments.cameras);
  }
  if (arguments.show) dialog.ShowImages();
}

int RunTessaly(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedStartArguments parsed = ParseStartArguments(args);
  if (!parsed.error.empty()) {
    const std::string usage = StartUsage();
    std::cerr << "tessaly: " << parsed.error << "\n" << usage.substr(0, usage.find('\n') + 1)
              << "Try 'tessaly --help' for more.\n";
    return 2;
  }
  if (parsed.arguments.help) {
    std::cout << StartUsage();
    return 0;
  }
  if (parsed.arguments.version) {
    std::cout << VersionLine("tessaly");
    return 0;
  }
  // Qt sees only the program name: its own options are given through the environment
  // (QT_QPA_PLATFORM, DISPLAY), so that every argument here is ours.
  EnsurePrivateRuntimeDir();
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("tessaly"), nullptr};
  TessalyApp app(qtArgc, qtArgv);
  return app.Run(parsed.arguments);
}

}  // namespace tessaly::ui
