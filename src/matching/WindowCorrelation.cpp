#include "matching/WindowCorrelation.h"

namespace tessaly {

WindowStatistics ComputeWindowStatistics(const GrayImage& image, int x, int y, int r) {
  long long sum = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) sum += row[x + dx];
  }
  const long long side = 2LL * r + 1;
  WindowStatistics stats;
  stats.mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(side * side));
  float squares = 0.0f;
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) {
      const float d = static_cast<float>(row[x + dx]) - stats.mean;
      squares += d * d;
    }
  }
  stats.sumSquares = squares;
  return stats;
}

void ZeroMeanWindow(const GrayImage& image, int x, int y, int r, float mean, float* out) {
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) *out++ = static_cast<float>(row[x + dx]) - mean;
  }
}

}  // namespace tessaly
