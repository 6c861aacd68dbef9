#pragma once
// Sub-pixel position of a feature point of image 1, from the image around it alone.
//
// A point that is a strict maximum of the minimum-eigenvalue corner response among its eight
// neighbours (every corner of the corner detector) moves to the peak of the quadratic that fits the
// response at the 3 x 3 pixels around it. Any other point (an epipolar-gradient point lies on an edge)
// moves along the image gradient to the peak of the parabola through the gradient magnitude one pixel
// before, at, and one pixel behind it. The response and the gradients are those of 3 x 3 Sobel
// derivatives summed over 3 x 3 blocks, as the corner detector computes them.

#include <optional>

#include "imaging/ImageBuffer.h"

namespace tessaly {

struct SubpixelOffset {
  double dx = 0;
  double dy = 0;
};

// The offset from (x, y) to the refined position, at most half a pixel in x and in y; none when the
// 7 x 7 pixels around (x, y) leave the image, the image is flat there, or the fitted peak lies more
// than half a pixel away (then the pixel itself is the best estimate).
std::optional<SubpixelOffset> RefineFeaturePoint(const GrayImage& image, int x, int y);

}  // namespace tessaly
