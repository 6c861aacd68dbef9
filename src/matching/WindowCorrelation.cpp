#include "matching/WindowCorrelation.h"

#include <algorithm>

namespace tessaly {

float WindowMean(const GrayImage& image, int x, int y, int r) {
  long long sum = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) sum += row[x + dx];
  }
  const long long side = 2LL * r + 1;
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(side * side));
}

WindowStatistics ComputeWindowStatistics(const GrayImage& image, int x, int y, int r) {
  WindowStatistics stats;
  stats.mean = WindowMean(image, x, y, r);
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

namespace tessaly {

WindowStatistics ZeroMeanWindowWithStatistics(const GrayImage& image, int x, int y, int r, float* out) {
  WindowStatistics stats;
  stats.mean = WindowMean(image, x, y, r);
  float squares = 0.0f;
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) {
      const float d = static_cast<float>(row[x + dx]) - stats.mean;
      *out++ = d;
      squares += d * d;
    }
  }
  stats.sumSquares = squares;
  return stats;
}

namespace {

// Four single-precision lanes; +, - and * act lane by lane with the same rounding as on one float.
typedef float Float4 __attribute__((vector_size(16)));

// Means of the windows around (x, y), ..., (x + count - 1, y) from exact integer sums slid along the row.
void SlidingMeans(const GrayImage& image, int x, int y, int count, int r, float* means) {
  auto columnSum = [&](int cx) {
    long long sum = 0;
    for (int dy = -r; dy <= r; ++dy) sum += image.Row(y + dy)[cx];
    return sum;
  };
  const double pixels = static_cast<double>((2LL * r + 1) * (2LL * r + 1));
  long long sum = 0;
  for (int dx = -r; dx <= r; ++dx) sum += columnSum(x + dx);
  for (int l = 0; l < count; ++l) {
    if (l > 0) sum += columnSum(x + l + r) - columnSum(x + l - 1 - r);
    means[l] = static_cast<float>(static_cast<double>(sum) / pixels);
  }
}

// Four windows, given by the addresses of their top-left pixels.
struct LaneGroup {
  const std::uint8_t* at[4];
  Float4 mean;
};

inline Float4 Pixels(const LaneGroup& g, std::ptrdiff_t offset) {
  return Float4{static_cast<float>(g.at[0][offset]), static_cast<float>(g.at[1][offset]),
                static_cast<float>(g.at[2][offset]), static_cast<float>(g.at[3][offset])};
}

// Each lane runs the same float operations in the same order as its position alone; two groups are
// interleaved so that their additions overlap.
void ScoreTwoGroups(const float* window, std::ptrdiff_t stride, int side, const LaneGroup& a, const LaneGroup& b,
                    Float4 squares[2], Float4 cross[2]) {
  Float4 squaresA = {0, 0, 0, 0}, crossA = {0, 0, 0, 0}, squaresB = {0, 0, 0, 0}, crossB = {0, 0, 0, 0};
  const float* w = window;
  for (int j = 0; j < side; ++j) {
    const std::ptrdiff_t row = j * stride;
    for (int i = 0; i < side; ++i, ++w) {
      const Float4 weight = {*w, *w, *w, *w};
      const Float4 da = Pixels(a, row + i) - a.mean;
      const Float4 db = Pixels(b, row + i) - b.mean;
      squaresA += da * da;
      crossA += weight * da;
      squaresB += db * db;
      crossB += weight * db;
    }
  }
  squares[0] = squaresA;
  squares[1] = squaresB;
  cross[0] = crossA;
  cross[1] = crossB;
}

}  // namespace

void ScoresOfBlock(const float* window, float sumSquares, const GrayImage& image, int left, int top, int columns,
                   int rows, int r, float* scores) {
  const int count = columns * rows;
  if (count <= 0) return;
  float means[kScoreBlock];
  const std::uint8_t* corner[kScoreBlock];
  for (int j = 0; j < rows; ++j) {
    SlidingMeans(image, left, top + j, columns, r, means + j * columns);
    for (int i = 0; i < columns; ++i) corner[j * columns + i] = image.Row(top + j - r) + (left + i - r);
  }
  // Lanes past the last position repeat it; their results are dropped.
  const int groups = (count + 3) / 4;
  LaneGroup lanes[kScoreBlock / 4 + 1];
  for (int g = 0; g < groups; ++g) {
    float m[4];
    for (int l = 0; l < 4; ++l) {
      const int k = std::min(4 * g + l, count - 1);
      lanes[g].at[l] = corner[k];
      m[l] = means[k];
    }
    lanes[g].mean = Float4{m[0], m[1], m[2], m[3]};
  }
  const std::ptrdiff_t stride = image.Stride();
  const int side = 2 * r + 1;
  for (int g = 0; g < groups; g += 2) {
    const LaneGroup& second = g + 1 < groups ? lanes[g + 1] : lanes[g];
    Float4 squares[2], cross[2];
    ScoreTwoGroups(window, stride, side, lanes[g], second, squares, cross);
    for (int h = 0; h < 2 && g + h < groups; ++h) {
      for (int l = 0; l < 4 && 4 * (g + h) + l < count; ++l) {
        scores[4 * (g + h) + l] = CorrelationScore(cross[h][l], sumSquares, squares[h][l]);
      }
    }
  }
}

}  // namespace tessaly
