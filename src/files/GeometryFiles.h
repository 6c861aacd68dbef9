#pragma once
// Readers and writers of the geometry files (.FM, .TM, .P) and the derivation of F and T from three
// cameras. Pure functions: nothing here touches the workspace, so a bad file installs nothing.

#include <array>
#include <string>

#include "files/FileResult.h"

namespace tessaly {

using FundamentalMatrix = std::array<float, 9>;   // row-major
using TrifocalTensor = std::array<float, 27>;     // element (i, j, k) at 9i + 3j + k
using ProjectionMatrix = std::array<double, 12>;  // 3 x 4, row-major

struct Geometry {
  FundamentalMatrix F{};
  TrifocalTensor T{};
};

// Nine numbers, row by row.
FileResult<FundamentalMatrix> ReadFundamentalMatrixFile(const std::string& path);
// Twenty-seven numbers; the n-th lands at (n / 9, n % 3, n / 3 % 3) when pvtTensor, else at position n.
FileResult<TrifocalTensor> ReadTrifocalTensorFile(const std::string& path, bool pvtTensor);
// Twelve numbers, row by row, kept in double.
FileResult<ProjectionMatrix> ReadProjectionMatrixFile(const std::string& path);

// F = [e]x P2 P1+ and T by the 27 determinants, normalised by the largest element; all in double,
// rounded to float at the end. error is set when P1 P1' is singular or no tensor element is positive.
FileResult<Geometry> DeriveGeometry(const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                    const ProjectionMatrix& P3);

// Writers in the readers' order (the tensor in storage order: read it back with pvtTensor false).
[[nodiscard]] bool WriteFundamentalMatrixFile(const std::string& path, const FundamentalMatrix& F, std::string* error);
[[nodiscard]] bool WriteTrifocalTensorFile(const std::string& path, const TrifocalTensor& T, std::string* error);

}  // namespace tessaly
