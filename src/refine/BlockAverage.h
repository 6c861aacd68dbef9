#pragma once
// Small patches of an image averaged over blocks of f x f pixels (f even), around a whole pixel.
//
// Pixel i of a patch around the whole pixel x averages full-resolution columns x - f/2 + f (i - c) to
// x + f/2 - 1 + f (i - c), c the patch's own index of the block that holds x: its centre lies at
// x + f (i - c) - 1/2, whatever f. Rows likewise.

#include "imaging/ImageBuffer.h"

namespace tessaly {

struct BlockPatch {
  GrayImage image;
  int x = 0, y = 0;  // the patch pixel whose block holds (x, y); the image is empty where that is outside
};

// The blocks of `factor` x `factor` pixels around (x, y), up to `half` blocks on each side of the one
// that holds (x, y) and only those wholly inside the image, each the rounded mean of its pixels.
// Empty for a factor that is not even and positive (at most 16).
BlockPatch AverageAround(const GrayImage& image, int x, int y, int half, int factor);

}  // namespace tessaly
