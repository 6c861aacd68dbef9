#pragma once
// The scoring of one candidate triple (p1, p2, p3) of the epipolar-gradient matcher: edge-side gray
// levels in images 1, 2 and 3, and the edge direction in image 3 against the line that the trifocal
// tensor transfers from the edge lines through p1 and p2. Lower is better.
//
// Arithmetic: the image-3 gradient and its magnitude are single precision, as are the kernels; the
// side means, edge lines, transferred line and angle difference are double. The arc tangent of the
// image-3 gradient takes its single-precision quotient and is evaluated in single precision, the one
// of the transferred line in double. A term that is not a number makes the whole cost not a number, so
// such a candidate is never chosen.

#include <cmath>
#include <limits>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

// Side of the square window whose two edge sides are compared.
constexpr int kEdgeSideWindow = 7;

// The matcher's derivative kernels of side n, row-major: sample positions u0 + i with
// u0 = -((n - 1) / 2), weights exp(c1 (u^2 + v^2)) (c2 u) and (c2 v), c1 = -1 / (2 s), c2 = -1 / s^2,
// every step (the exponential too) in single precision. n < 1 gives empty kernels.
void BuildGradientKernels(float scale, int n, std::vector<float>& kernelX, std::vector<float>& kernelY);

// The larger of a and b; not a number if either is.
inline double Larger(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return a > b ? a : b;
}

// |a3 - aL| folded into [0, 1.570795]: a difference above 1.570795 becomes 3.14159 minus it.
inline double FoldedAngleDifference(double a3, double aL) {
  double d = std::fabs(a3 - aL);
  if (d > 1.570795) d = 3.14159 - d;
  return d;
}

// The mean gray levels on the two sides of the local edge in the 7x7 window around p: side H holds the
// pixels above (v > 0.7), side L those below (v < 0.7) the line through p perpendicular to the gradient
// (a, b), v = dy + (a / b) dx. The window must lie inside the image.
struct EdgeSideMeans {
  double high, low;
};
EdgeSideMeans MeasureEdgeSides(const GrayImage& image, FeaturePoint p, double a, double b);
// The larger difference of paired sides: H with H and L with L when both windows have the same
// contrast polarity, crosswise otherwise.
inline double CompareEdgeSides(const EdgeSideMeans& A, const EdgeSideMeans& B) {
  if ((A.high - A.low) * (B.high - B.low) > 0) {
    return Larger(std::fabs(A.high - B.high), std::fabs(A.low - B.low));
  }
  return Larger(std::fabs(A.high - B.low), std::fabs(A.low - B.high));
}

// How much the gray levels on the two sides of the local edge differ between a 7x7 window around pA in
// A and one around pB in B. Each side of a window holds the pixels above (v > 0.7) or below (v < 0.7)
// the line through the point perpendicular to the gradient, v the signed vertical offset from it. The
// sides are paired as they are when both windows have the same contrast polarity, crosswise otherwise.
// Both windows must lie inside their images.
double EdgeSideDifference(const GrayImage& A, FeaturePoint pA, double aA, double bA, const GrayImage& B,
                          FeaturePoint pB, double aB, double bB);

// Everything a candidate's cost depends on besides the three points.
struct GradientCostInputs {
  const GrayImage* image1 = nullptr;
  const GrayImage* image2 = nullptr;
  const GrayImage* image3 = nullptr;
  const FloatImage* ix1 = nullptr;
  const FloatImage* iy1 = nullptr;
  const FloatImage* ix2 = nullptr;
  const FloatImage* iy2 = nullptr;
  const float* kernelX = nullptr;
  const float* kernelY = nullptr;
  int kernelSize = 0;
  const double* tensor = nullptr;  // slices 0 and 1 of T in double, element (i, j, k) at 9i + 3j + k
  float minGradientSq = 0.0f;      // the image-3 gradient magnitude squared must reach this
  float weightRatio = 0.0f;        // weight of the angle difference in radians
};

// Whether p1 can be scored: its 7x7 window inside image 1 and its derivatives inside Ix1, Iy1. The
// same for p2 with image 2 (`second` true).
bool ImagePointScorable(const GradientCostInputs& in, FeaturePoint p, bool second);
// Whether p3 can be scored: both its 7x7 window and the kernel window inside image 3.
bool ImageThreePointScorable(const GradientCostInputs& in, FeaturePoint p3);

// The parts of the cost. The gradient of image 3 at p3: the kernels applied directly at that point.
void ImageThreeGradient(const GradientCostInputs& in, FeaturePoint p3, float& gx, float& gy);
// The same for count points at once (the same values as one at a time), with the processor's wide
// lanes where it has them unless `wide` is false.
void ImageThreeGradients(const GradientCostInputs& in, const FeaturePoint* p3, int count, float* gx, float* gy,
                         bool wide = true);
// The edge line s x - y + b = 0 through p, perpendicular to the gradient (ix, iy): s = -ix / iy.
struct EdgeLine {
  double s, b;
};
EdgeLine EdgeLineThrough(FeaturePoint p, double ix, double iy);
// The weighted angle between the image-3 gradient and the normal of the line the tensor transfers
// from the edge lines through p1 and p2.
double AngleTerm(const GradientCostInputs& in, const EdgeLine& line1, const EdgeLine& line2, float gx, float gy);

// The cost of the triple; `best` is the lowest cost so far for p1. It returns as soon as a term
// exceeds best, since such a candidate cannot win; 1e9 when the image-3 gradient is too weak. The
// points must be scorable.
double EpipolarGradientCost(const GradientCostInputs& in, FeaturePoint p1, FeaturePoint p2, FeaturePoint p3,
                            double best);

}  // namespace tessaly
