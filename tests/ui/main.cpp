// Runs the dialog's QtTest classes in one QApplication: all of them, or the one named by the first
// argument (the remaining arguments go to QtTest).

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "UiTests.h"

int main(int argc, char** argv) {
  // Offscreen unless told otherwise, so that the tests run without a display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  const std::map<std::string, std::function<std::unique_ptr<QObject>()>> classes = tessaly::ui::test::TestClasses();
  std::string only;
  int first = 1;
  if (argc > 1 && argv[1][0] != '-') {
    only = argv[1];
    first = 2;
    if (!classes.count(only)) {
      std::cerr << "unknown test class " << only << "\n";
      return 2;
    }
  }
  QStringList qtArgs{QString::fromLocal8Bit(argv[0])};
  for (int i = first; i < argc; ++i) qtArgs << QString::fromLocal8Bit(argv[i]);
  int failures = 0;
  for (const auto& [name, make] : classes) {
    if (!only.empty() && name != only) continue;
    std::unique_ptr<QObject> test = make();
    failures += QTest::qExec(test.get(), qtArgs);
  }
  return failures == 0 ? 0 : 1;
}
