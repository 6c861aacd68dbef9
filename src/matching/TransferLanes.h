#pragma once
// The transfer of one image-1 point paired with four image-2 points into image 3 at once: lane by lane
// the arithmetic of Matches::TransferPoint, so each result is that function's.

#include <array>

namespace tessaly {

// tensor: the 27 elements of T (as Matches stores them, in single precision). The four image-2 points
// are (x2[l], y2[l]); their image-3 points go to (x3[l], y3[l]), INT_MIN where TransferPoint gives it.
// With `wide` the processor's AVX2 lanes are used where it has them.
void TransferFour(const std::array<float, 27>& tensor, int x1, int y1, const int x2[4], const int y2[4], int x3[4],
                  int y3[4], bool wide = true);

}  // namespace tessaly
