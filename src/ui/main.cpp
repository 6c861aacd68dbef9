#include "ui/Tessaly.h"

int main(int argc, char** argv) { return tessaly::ui::RunTessaly(argc, argv); }
