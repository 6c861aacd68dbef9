#pragma once
// Readers and writers of the geometry files (.FM, .TM, .P and the benchmark .camera) and the derivation of F and T from three
// cameras. Pure functions: nothing here touches the workspace, so a bad file installs nothing.

#include <array>
#include <optional>
#include <string>

#include "files/FileResult.h"
#include "sequence/GeometryTypes.h"

namespace tessaly {

// The readers take white-space separated numbers in stream notation (as `>>` into a double, in any
// locale), as a stream of at most 1 MB; numbers after the needed count are not read, and `warning` says
// so when there are any. A file that cannot be opened, holds fewer numbers,
// holds a token that is not a number, or a number too large for its type (float for F and T, double for
// P) gives an error naming the file, and the number and line where it went wrong.

// Nine numbers, row by row.
FileResult<FundamentalMatrix> ReadFundamentalMatrixFile(const std::string& path);
// Twenty-seven numbers; the n-th lands at (n / 9, n % 3, n / 3 % 3) when pvtTensor (each block of nine
// holds its slice column by column), else at position n.
FileResult<TrifocalTensor> ReadTrifocalTensorFile(const std::string& path, bool pvtTensor);
// A camera matrix file: twelve numbers, row by row, kept in double; or a camera file of Strecha's
// benchmark (StrechaCamera.h: K, a zero line, R, the centre, the image size), recognised by its layout
// and turned into P = K [R^T | -R^T C]. `imageSize` is that file's width and height (nothing for a
// plain matrix), which the image it belongs to must have.
struct CameraFile {
  ProjectionMatrix P{};
  std::optional<std::array<int, 2>> imageSize;
};
FileResult<CameraFile> ReadCameraFile(const std::string& path);
// The matrix of ReadCameraFile.
FileResult<ProjectionMatrix> ReadProjectionMatrixFile(const std::string& path);

// F = ([e]x P2) P1+ with P1+ = P1' (P1 P1')^-1 and e = P2 C1, C1 the eigenvector of P1' P1 with the
// smallest eigenvalue, negated; T(i, j, k) = det(row i+1 of P3, row i+2 of P3, row j of P1, row k of P2),
// P3's rows counted modulo 3, each rounded to float, then divided by the largest signed element. All in
// double until the final rounding. The error (without a file name) says why when P1 P1' is singular, a
// camera holds values that are not finite or too large, F comes out zero (cameras 1 and 2 share their
// centre), F or T overflows a float, or no tensor element is positive.
FileResult<Geometry> DeriveGeometry(const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                    const ProjectionMatrix& P3);

// True when every element is 0: such a tensor transfers no point (every transfer would come out as
// the "cannot be transferred" value), so the faces that transfer through a given tensor refuse it.
bool IsZeroTensor(const TrifocalTensor& T);
// What they say then, after the tensor's name.
constexpr const char* kZeroTensorMessage = "the trifocal tensor is all zeros, so it transfers no point";

// Writers in the readers' order, three numbers a line, each float written so that it reads back
// identical. The tensor is written for the reader's pvtTensor (by default the order that the default
// reading, "PVT Tensor" checked, takes back unchanged; false writes storage order). Written through a
// temporary file beside the target, so a failed write (reported in error) leaves the old file as it was.
[[nodiscard]] bool WriteFundamentalMatrixFile(const std::string& path, const FundamentalMatrix& F, std::string* error);
[[nodiscard]] bool WriteTrifocalTensorFile(const std::string& path, const TrifocalTensor& T, std::string* error,
                                           bool pvtTensor = true);
// Three rows of four numbers, each with the digits to read back as the same double; the same way.
[[nodiscard]] bool WriteProjectionMatrixFile(const std::string& path, const ProjectionMatrix& P, std::string* error);

}  // namespace tessaly
