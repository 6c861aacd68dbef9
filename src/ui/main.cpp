/*
 * Calls KeepWorkingMemory before the application starts; RunTessaly's result becomes the exit
 * code.
 */
#include "imaging/WorkingMemory.h"
#include "ui/TessalyApp.h"

int main(int argc, char** argv) {
  tessaly::KeepWorkingMemory();
  return tessaly::ui::RunTessaly(argc, argv);
}
