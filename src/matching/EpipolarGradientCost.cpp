#include "matching/EpipolarGradientCost.h"

#include <cmath>
#include <limits>

namespace tessaly {

void BuildGradientKernels(float scale, int n, std::vector<float>& kernelX, std::vector<float>& kernelY) {
  const size_t count = n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(n) : 0;
  kernelX.assign(count, 0.0f);
  kernelY.assign(count, 0.0f);
  if (count == 0) return;
  const float c1 = -1.0f / (2.0f * scale);
  const float c2 = -1.0f / (scale * scale);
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

double Larger(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return a > b ? a : b;
}

double FoldedAngleDifference(double a3, double aL) {
  double d = std::fabs(a3 - aL);
  if (d > 1.570795) d = 3.14159 - d;
  return d;
}

namespace {

struct SideMeans {
  double high, low;
};

SideMeans EdgeSides(const GrayImage& image, FeaturePoint p, double a, double b) {
  const double f = a / b;
  double high = 0.0, low = 0.0;
  int highCount = 0, lowCount = 0;
  for (int i = 0; i < kEdgeSideWindow; ++i) {
    for (int j = 0; j < kEdgeSideWindow; ++j) {
      const double v = j + f * i - 3 * (f + 1);
      const int pixel = image.At(p.x + i - 3, p.y + j - 3);
      if (v > 0.7) {
        high += pixel;
        ++highCount;
      } else if (v < 0.7) {
        low += pixel;
        ++lowCount;
      }
    }
  }
  return {high / highCount, low / lowCount};
}

}  // namespace

double EdgeSideDifference(const GrayImage& A, FeaturePoint pA, double aA, double bA, const GrayImage& B,
                          FeaturePoint pB, double aB, double bB) {
  const SideMeans sa = EdgeSides(A, pA, aA, bA);
  const SideMeans sb = EdgeSides(B, pB, aB, bB);
  if ((sa.high - sa.low) * (sb.high - sb.low) > 0) {
    return Larger(std::fabs(sa.high - sb.high), std::fabs(sa.low - sb.low));
  }
  return Larger(std::fabs(sa.high - sb.low), std::fabs(sa.low - sb.high));
}

namespace {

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
  return in.kernelSize > 0 && Inside(image.Width(), image.Height(), x - half, y - half, x + half, y + half) &&
         Inside(image.Width(), image.Height(), x - h, y - h, x - h + in.kernelSize - 1, y - h + in.kernelSize - 1);
}

double EpipolarGradientCost(const GradientCostInputs& in, FeaturePoint p1, FeaturePoint p2, FeaturePoint p3,
                            double best) {
  // Gradient of image 3 at p3: the kernels applied directly at the one point.
  const int n = in.kernelSize, h = (n - 1) / 2;
  float gx = 0.0f, gy = 0.0f;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float pixel = in.image3->At(p3.x - h + i, p3.y - h + j);
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i);
      gx += pixel * in.kernelX[at];
      gy += pixel * in.kernelY[at];
    }
  }
  if (gx * gx + gy * gy < in.minGradientSq) return 1e9;

  const double ix1 = in.ix1->At(p1.x, p1.y), iy1 = in.iy1->At(p1.x, p1.y);
  const double ix2 = in.ix2->At(p2.x, p2.y), iy2 = in.iy2->At(p2.x, p2.y);
  const double c1 = EdgeSideDifference(*in.image1, p1, ix1, iy1, *in.image2, p2, ix2, iy2);
  if (c1 > best) return c1;
  const double c2 = EdgeSideDifference(*in.image3, p3, gx, gy, *in.image2, p2, ix2, iy2);
  if (c2 > best) return c2;
  const double c = Larger(c1, c2);

  // The edge lines s x - y + b = 0 through p1 and p2, transferred into image 3.
  const double s1 = -ix1 / iy1, b1 = p1.y - p1.x * s1;
  const double s2 = -ix2 / iy2, b2 = p2.y - p2.x * s2;
  double L[2];
  for (int i = 0; i < 2; ++i) {
    auto T = [&](int j, int k) { return in.tensor[9 * i + 3 * j + k]; };
    L[i] = s1 * (s2 * T(0, 0) - T(0, 1) + b2 * T(0, 2)) - (s2 * T(1, 0) - T(1, 1) + b2 * T(1, 2)) +
           b1 * (s2 * T(2, 0) - T(2, 1) + b2 * T(2, 2));
  }
  const float a3 = std::atan(gx / gy);
  const double aL = std::atan(L[0] / L[1]);
  const double e = static_cast<double>(in.weightRatio) * FoldedAngleDifference(a3, aL);
  return Larger(e, c);
}

}  // namespace tessaly
