#pragma once
// The geometry value types every layer from here up shares: F, T and the 3 x 4 camera matrix, plain
// arrays in the tool's pixel convention (the centre of pixel (i, j) at (i, j)). They sit below the
// readers and writers (files/GeometryFiles.h) so that the triangulation of a sequence takes the same
// camera matrix the files hold.

#include <array>

namespace tessaly {

using FundamentalMatrix = std::array<float, 9>;   // row-major
using TrifocalTensor = std::array<float, 27>;     // element (i, j, k) at 9i + 3j + k
using ProjectionMatrix = std::array<double, 12>;  // 3 x 4, row-major

struct Geometry {
  FundamentalMatrix F{};
  TrifocalTensor T{};
};

}  // namespace tessaly
