#include <algorithm>

#include "detection/EpCornerDetector.h"

namespace tessaly {

void ExtractEpipolarCorners(const FloatImage& gradient, const FloatImage& angle, int margin, int lineSkip,
                            int columnSkip, float threshold, FeaturePointList& points) {
  if (lineSkip < 1 || columnSkip < 1) return;
  margin = std::max(margin, 1);  // every neighbour must lie inside the image
  const int W = gradient.Width(), H = gradient.Height();
  // The angle limits are multiples of pi/8 rounded to single precision, formed in double and compared
  // with the single-precision angle promoted to double.
  const float q = static_cast<float>(3.14159265358979323846 / 8.0);
  const double limit7 = 7.0 * static_cast<double>(q), limit5 = 5.0 * static_cast<double>(q);
  const double limit3 = 3.0 * static_cast<double>(q), limit1 = static_cast<double>(q);
  // 64-bit steps: margin + k * skip must not wrap around for a huge margin or skip.
  for (long long y = margin; y < static_cast<long long>(H) - margin; y += lineSkip) {
    const float* above = gradient.Row(static_cast<int>(y) - 1);
    const float* row = gradient.Row(static_cast<int>(y));
    const float* below = gradient.Row(static_cast<int>(y) + 1);
    const float* theta = angle.Row(static_cast<int>(y));
    for (long long xx = margin; xx < static_cast<long long>(W) - margin; xx += columnSkip) {
      const int x = static_cast<int>(xx);
      const float v = row[x];
      if (!(v > threshold)) continue;  // not-a-number never passes
      const double t = theta[x];
      // Tried in this order; every comparison is strict, so a NaN neighbour or an equal one fails.
      const bool accepted = (t > limit7 && v > row[x - 1] && v > row[x + 1]) ||
                            (t > limit5 && v > above[x - 1] && v > below[x + 1]) ||
                            (t > limit3 && v > above[x] && v > below[x]) ||
                            (t > limit1 && v > above[x + 1] && v > below[x - 1]) ||
                            (v > row[x - 1] && v > row[x + 1]);
      if (accepted) points.Append(x, static_cast<int>(y));
    }
  }
}

}  // namespace tessaly
