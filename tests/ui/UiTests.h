/*
 * Maps test class names to factories, so a runner can create a test by name without seeing its
 * class, which can stay private to its .cpp file.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QObject>

namespace tessaly::ui::test {

std::unique_ptr<QObject> MakeStartStateTest();
std::unique_ptr<QObject> MakeDialogSessionTest();
std::unique_ptr<QObject> MakeFileCommandsTest();
std::unique_ptr<QObject> MakeValueExchangeTest();
std::unique_ptr<QObject> MakeStartupTest();
std::unique_ptr<QObject> MakeResultWindowsTest();
std::unique_ptr<QObject> MakeHostileInputTest();
std::unique_ptr<QObject> MakeWarningLineTest();

// The map holds functions, so no test object exists until an entry is called, and the caller then
// owns it. Iteration follows the sorted names, not the order written here.
inline std::map<std::string, std::function<std::unique_ptr<QObject>()>> TestClasses() {
  return {{"StartStateTest", MakeStartStateTest},
          {"DialogSessionTest", MakeDialogSessionTest},
          {"FileCommandsTest", MakeFileCommandsTest},
          {"ValueExchangeTest", MakeValueExchangeTest},
          {"StartupTest", MakeStartupTest},
          {"ResultWindowsTest", MakeResultWindowsTest},
          {"HostileInputTest", MakeHostileInputTest},
          {"WarningLineTest", MakeWarningLineTest}};
}

}  // namespace tessaly::ui::test
