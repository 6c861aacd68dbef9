/*
 * Scores a point triple as the largest of three terms: the gray-level difference across the local
 * edge between images 1 and 2, the same between images 3 and 2, and a weighted edge angle in image
 * 3. The kernels are built first and reach the scoring through GradientCostInputs, which carries
 * all shared data; nothing is kept between calls. The two scorable checks must pass before a point
 * is scored, since the gradient and window loops do no bounds test themselves. Gradients of image
 * 3 can also be computed in groups of eight, with the same values as one by one.
 */
#include "matching/EpipolarGradientCost.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "matching/EpipolarGradientLanes.h"

namespace tessaly {

void BuildGradientKernels(float scale, int n, std::vector<float>& kernelX, std::vector<float>& kernelY) {
  const size_t count = n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(n) : 0;
  kernelX.assign(count, 0.0f);
  kernelY.assign(count, 0.0f);
  if (count == 0) return;
  // The scale must not be zero. Both factors are negative, so the kernels carry the opposite sign
  // of u and v; that flip cancels later, because the gradient is used only through its squared
  // length and the quotient gx / gy.
  const float c1 = -1.0f / (2.0f * scale);
  const float c2 = -1.0f / (scale * scale);
  // The integer division fixes the centre: n = 7 samples -3 .. 3, while n = 4 samples -1 .. 2. The
  // gradient loops and the scorable check use the same (n - 1) / 2 and must change together with
  // it.
  const float u0 = static_cast<float>(-((n - 1) / 2));
  float u = u0;
  for (int i = 0; i < n; ++i, u += 1.0f) {
    float v = u0;
    for (int j = 0; j < n; ++j, v += 1.0f) {
      const float e = std::exp(c1 * (u * u + v * v));
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i);
      kernelX[at] = e * (c2 * u);
      kernelY[at] = e * (c2 * v);
    }
  }
}

// With a = 0, v is j - 3: rows 0 to 3 go to the low side and rows 4 to 6 to the high side, so the
// row through p counts as low (28 pixels against 21). With b = 0, v is not a number anywhere, both
// counts stay 0 and both means become 0 / 0, which carries through to the cost.
EdgeSideMeans MeasureEdgeSides(const GrayImage& image, FeaturePoint p, double a, double b) {
  // v = j + f i - 3 (f + 1), evaluated in that order, grows with j down each column i, so each column
  // splits into its first rows (v < 0.7), possibly one row at exactly 0.7, and the rest (v > 0.7). The
  // sums are of whole gray levels and exact.
  const double f = a / b;
  const double shift = 3 * (f + 1);
  int high = 0, low = 0, highCount = 0, lowCount = 0;
  for (int i = 0; i < kEdgeSideWindow; ++i) {
    const double fi = f * i;
    int column[kEdgeSideWindow];
    // These starting values mean an empty side: a column without a row above 0.7 keeps aboveFrom
    // at 7 and adds nothing to the high sum or count.
    int belowCount = 0, aboveFrom = kEdgeSideWindow;
    for (int j = 0; j < kEdgeSideWindow; ++j) {
      const double v = j + fi - shift;
      belowCount += v < 0.7 ? 1 : 0;
      if (v > 0.7 && aboveFrom == kEdgeSideWindow) aboveFrom = j;
      column[j] = image.At(p.x + i - 3, p.y + j - 3);
    }
    for (int j = 0; j < belowCount; ++j) low += column[j];
    for (int j = aboveFrom; j < kEdgeSideWindow; ++j) high += column[j];
    lowCount += belowCount;
    highCount += kEdgeSideWindow - aboveFrom;
  }
  return {static_cast<double>(high) / highCount, static_cast<double>(low) / lowCount};
}

double EdgeSideDifference(const GrayImage& A, FeaturePoint pA, double aA, double bA, const GrayImage& B,
                          FeaturePoint pB, double aB, double bB) {
  // If a mean is not a number, the polarity test is false and the crosswise pairing passes the
  // not-a-number on through Larger.
  return CompareEdgeSides(MeasureEdgeSides(A, pA, aA, bA), MeasureEdgeSides(B, pB, aB, bB));
}

namespace {

// Both corners are inclusive: at width 100, x1 = 99 passes and 100 fails. The 64-bit parameters
// let callers subtract a half window from any int coordinate without overflow.
bool Inside(int width, int height, long long x0, long long y0, long long x1, long long y1) {
  return x0 >= 0 && y0 >= 0 && x1 < width && y1 < height;
}

}  // namespace

bool ImagePointScorable(const GradientCostInputs& in, FeaturePoint p, bool second) {
  const GrayImage& image = second ? *in.image2 : *in.image1;
  const FloatImage& ix = second ? *in.ix2 : *in.ix1;
  const FloatImage& iy = second ? *in.iy2 : *in.iy1;
  const int half = kEdgeSideWindow / 2;
  return Inside(image.Width(), image.Height(), static_cast<long long>(p.x) - half, static_cast<long long>(p.y) - half,
                static_cast<long long>(p.x) + half, static_cast<long long>(p.y) + half) &&
         Inside(ix.Width(), ix.Height(), p.x, p.y, p.x, p.y) && Inside(iy.Width(), iy.Height(), p.x, p.y, p.x, p.y);
}

bool ImageThreePointScorable(const GradientCostInputs& in, FeaturePoint p3) {
  const GrayImage& image = *in.image3;
  const int half = kEdgeSideWindow / 2;
  const long long x = p3.x, y = p3.y, h = (in.kernelSize - 1) / 2;
  // The size test comes first because size 0 would give the empty span x .. x - 1, which the
  // window test would accept.
  return in.kernelSize > 0 && Inside(image.Width(), image.Height(), x - half, y - half, x + half, y + half) &&
         Inside(image.Width(), image.Height(), x - h, y - h, x - h + in.kernelSize - 1, y - h + in.kernelSize - 1);
}

void ImageThreeGradient(const GradientCostInputs& in, FeaturePoint p3, float& gx, float& gy) {
  const int n = in.kernelSize, h = (n - 1) / 2;
  gx = 0.0f;
  gy = 0.0f;
  // Single-precision sums depend on their order, so this column-by-column order must stay the same
  // as in EightGradients for both to give equal values.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float pixel = in.image3->At(p3.x - h + i, p3.y - h + j);
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i);
      gx += pixel * in.kernelX[at];
      gy += pixel * in.kernelY[at];
    }
  }
}

namespace {

// Four single-precision lanes; +, - and * act lane by lane with the same rounding as on one float.
typedef float Float4 __attribute__((vector_size(16)));

// Eight points as two groups of four lanes; each lane accumulates in the same order as one point alone.
void EightGradients(const GradientCostInputs& in, const FeaturePoint* p3, float* gx, float* gy) {
  const int n = in.kernelSize, h = (n - 1) / 2;
  const std::ptrdiff_t stride = in.image3->Stride();
  const std::uint8_t* corner[8];
  // Points at the top-left pixel of the kernel window of point l, so one offset, j rows down and i
  // columns right, serves all eight points.
  for (int l = 0; l < 8; ++l) corner[l] = in.image3->Row(p3[l].y - h) + (p3[l].x - h);
  Float4 ax = {0, 0, 0, 0}, ay = {0, 0, 0, 0}, bx = {0, 0, 0, 0}, by = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::ptrdiff_t offset = j * stride + i;
      const Float4 pa = {static_cast<float>(corner[0][offset]), static_cast<float>(corner[1][offset]),
                         static_cast<float>(corner[2][offset]), static_cast<float>(corner[3][offset])};
      const Float4 pb = {static_cast<float>(corner[4][offset]), static_cast<float>(corner[5][offset]),
                         static_cast<float>(corner[6][offset]), static_cast<float>(corner[7][offset])};
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i);
      const float kx = in.kernelX[at], ky = in.kernelY[at];
      const Float4 wx = {kx, kx, kx, kx}, wy = {ky, ky, ky, ky};
      ax += pa * wx;
      ay += pa * wy;
      bx += pb * wx;
      by += pb * wy;
    }
  }
  for (int l = 0; l < 4; ++l) {
    gx[l] = ax[l];
    gy[l] = ay[l];
    gx[4 + l] = bx[l];
    gy[4 + l] = by[l];
  }
}

}  // namespace

void ImageThreeGradients(const GradientCostInputs& in, const FeaturePoint* p3, int count, float* gx, float* gy,
                         bool wide) {
  const int n = in.kernelSize, h = (n - 1) / 2;
  const bool lanes = wide && n <= kWideGradientMaxSize && WideGradientLanesAvailable();
  // For count = 10 the second group holds points 8 and 9, then 9 six more times; only its first
  // two results are copied out. A count of 0 skips the loop, so count - 1 is never used as an
  // index then.
  for (int k = 0; k < count; k += 8) {
    FeaturePoint group[8];
    for (int l = 0; l < 8; ++l) group[l] = p3[std::min(k + l, count - 1)];  // spare lanes repeat the last
    float x[8], y[8];
    if (lanes) {
      const std::uint8_t* corner[8];
      for (int l = 0; l < 8; ++l) corner[l] = in.image3->Row(group[l].y - h) + (group[l].x - h);
      EightGradientsWide(corner, in.image3->Stride(), in.kernelX, in.kernelY, n, x, y);
    } else {
      EightGradients(in, group, x, y);
    }
    for (int l = 0; l < 8 && k + l < count; ++l) {
      gx[k + l] = x[l];
      gy[k + l] = y[l];
    }
  }
}

// The offset follows from y = s x + b at p: for p = (10, 20) and gradient (1, 2), s = -0.5 and b =
// 25.
EdgeLine EdgeLineThrough(FeaturePoint p, double ix, double iy) {
  const double slope = -ix / iy;
  return {slope, p.y - p.x * slope};
}

double AngleTerm(const GradientCostInputs& in, const EdgeLine& line1, const EdgeLine& line2, float gx, float gy) {
  // The two edge lines (s, -1, b) transferred into image 3: L_i = sum over j, k of l1_j l2_k T(i, j, k).
  const double s1 = line1.s, b1 = line1.b, s2 = line2.s, b2 = line2.b;
  // Two components are enough, since the third only shifts the line and does not turn it. The
  // minus signs below come from the -1 in the middle of both edge lines.
  double L[2];
  for (int i = 0; i < 2; ++i) {
    auto T = [&](int j, int k) { return in.tensor[9 * i + 3 * j + k]; };
    L[i] = s1 * (s2 * T(0, 0) - T(0, 1) + b2 * T(0, 2)) - (s2 * T(1, 0) - T(1, 1) + b2 * T(1, 2)) +
           b1 * (s2 * T(2, 0) - T(2, 1) + b2 * T(2, 2));
  }
  // The quotients drop the sign and length of both vectors, so opposite directions count as equal.
  // Angles of 1.5 and -1.5 differ by 3.0, which folds to 0.14159.
  const float a3 = std::atan(gx / gy);
  const double aL = std::atan(L[0] / L[1]);
  return static_cast<double>(in.weightRatio) * FoldedAngleDifference(a3, aL);
}

double EpipolarGradientCost(const GradientCostInputs& in, FeaturePoint p1, FeaturePoint p2, FeaturePoint p3,
                            double best) {
  float gx, gy;
  ImageThreeGradient(in, p3, gx, gy);
  if (gx * gx + gy * gy < in.minGradientSq) return 1e9;

  const double ix1 = in.ix1->At(p1.x, p1.y), iy1 = in.iy1->At(p1.x, p1.y);
  const double ix2 = in.ix2->At(p2.x, p2.y), iy2 = in.iy2->At(p2.x, p2.y);
  const double c1 = EdgeSideDifference(*in.image1, p1, ix1, iy1, *in.image2, p2, ix2, iy2);
  // The cost is the maximum of the terms, so one term above best already settles it: with best =
  // 10 and c1 = 12 the result is 12, a lower bound rather than the full cost. A c1 that is not a
  // number fails this test and reaches the end through Larger.
  if (c1 > best) return c1;
  // Image 3 has no derivative images here; its gradient from the kernels sets the edge direction,
  // which is why it is computed before this term.
  const double c2 = EdgeSideDifference(*in.image3, p3, gx, gy, *in.image2, p2, ix2, iy2);
  if (c2 > best) return c2;
  const double c = Larger(c1, c2);
  const double e = AngleTerm(in, EdgeLineThrough(p1, ix1, iy1), EdgeLineThrough(p2, ix2, iy2), gx, gy);
  return Larger(e, c);
}

}  // namespace tessaly
