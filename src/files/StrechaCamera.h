#pragma once
// The camera files of Strecha's multi-view benchmark (fountain, Herz-Jesu, castle, entry): K (three rows),
// a line of zeros (no radial distortion), R camera-to-world (three rows), the centre C, then the image's
// width and height; 26 numbers in all. The camera matrix they stand for is P = K [R^T | -R^T C].

#include <array>
#include <optional>
#include <vector>

#include "sequence/GeometryTypes.h"

namespace tessaly {

struct StrechaCamera {
  ProjectionMatrix P{};
  int width = 0, height = 0;
};

// The camera of 26 numbers in that layout: K's last row (0 0 1), the zero line, a rotation for R and a
// positive whole-number size. Nothing for numbers of another layout (a plain 3 x 4 matrix followed by
// other numbers, say), so the layout is recognised from the numbers alone.
std::optional<StrechaCamera> StrechaCameraFromNumbers(const std::vector<double>& numbers);

}  // namespace tessaly
