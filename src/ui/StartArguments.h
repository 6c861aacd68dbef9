#pragma once
// The command line of the `tessaly` program:
//   tessaly [IMAGE1 [IMAGE2 [IMAGE3]]] [--fm F.FM --tm T.TM [--no-pvt] | --cameras P1.P P2.P P3.P] [--show]
// The files are opened as if "Open" and "Open F,T" (or "Open P1,P2,P3") had been answered with them;
// --show then shows the images as "Show" does.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::ui {

struct StartArguments {
  std::vector<std::string> images;  // 0 to 3, for images 1, 2, 3 in this order
  std::optional<std::string> fundamentalMatrix;
  std::optional<std::string> trifocalTensor;
  bool pvtTensor = true;
  std::optional<std::array<std::string, 3>> cameras;
  bool show = false;
  bool help = false;
  bool version = false;
};

struct ParsedStartArguments {
  StartArguments arguments;
  std::string error;  // empty when the arguments are sound
};

// args without the program name.
ParsedStartArguments ParseStartArguments(const std::vector<std::string>& args);
std::string StartUsage();

}  // namespace tessaly::ui
