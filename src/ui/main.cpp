#include "imaging/WorkingMemory.h"
#include "ui/Tessaly.h"

int main(int argc, char** argv) {
  tessaly::KeepWorkingMemory();
  return tessaly::ui::RunTessaly(argc, argv);
}
