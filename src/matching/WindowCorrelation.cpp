#include "matching/WindowCorrelation.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

namespace {

// The mean, then the sum of squares of (pixel - mean) in float, row by row; with Write, each
// pixel - mean also goes to out. One loop serves both forms, so their statistics are the same bits.
template <bool Write>
WindowStatistics Statistics(const GrayImage& image, int x, int y, int r, float* out) {
  WindowStatistics stats;
  stats.mean = WindowMean(image, x, y, r);
  float squares = 0.0f;
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) {
      const float d = static_cast<float>(row[x + dx]) - stats.mean;
      if constexpr (Write) *out++ = d;
      squares += d * d;
    }
  }
  stats.sumSquares = squares;
  return stats;
}

}  // namespace

WindowStatistics ComputeWindowStatistics(const GrayImage& image, int x, int y, int r) {
  return Statistics<false>(image, x, y, r, nullptr);
}

WindowStatistics ZeroMeanWindowWithStatistics(const GrayImage& image, int x, int y, int r, float* out) {
  return Statistics<true>(image, x, y, r, out);
}

void ZeroMeanWindow(const GrayImage& image, int x, int y, int r, float mean, float* out) {
  for (int dy = -r; dy <= r; ++dy) {
    const std::uint8_t* row = image.Row(y + dy);
    for (int dx = -r; dx <= r; ++dx) *out++ = static_cast<float>(row[x + dx]) - mean;
  }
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

void ZeroMeanWindowsWithStatistics4(const GrayImage& image, const int x[4], const int y[4], int r, float* const out[4],
                                    WindowStatistics stats[4]) {
  float m[4];
  for (int l = 0; l < 4; ++l) m[l] = WindowMean(image, x[l], y[l], r);
  const Float4 mean = {m[0], m[1], m[2], m[3]};
  Float4 squares = {0, 0, 0, 0};
  const std::ptrdiff_t stride = image.Stride();
  const std::uint8_t* at[4];
  for (int l = 0; l < 4; ++l) at[l] = image.Row(y[l] - r) + (x[l] - r);
  const int side = 2 * r + 1;
  size_t k = 0;
  for (int dy = 0; dy < side; ++dy) {
    const std::ptrdiff_t row = dy * stride;
    for (int dx = 0; dx < side; ++dx, ++k) {
      const Float4 pixels = {static_cast<float>(at[0][row + dx]), static_cast<float>(at[1][row + dx]),
                             static_cast<float>(at[2][row + dx]), static_cast<float>(at[3][row + dx])};
      const Float4 d = pixels - mean;
      squares += d * d;
      for (int l = 0; l < 4; ++l) out[l][k] = d[l];
    }
  }
  for (int l = 0; l < 4; ++l) stats[l] = WindowStatistics{m[l], squares[l]};
}

namespace {

// Largest float copy of an image region the block scores are formed from.
constexpr size_t kRegionFloats = size_t{1} << 16;

inline Float4 Load4(const float* at) {
  Float4 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The block's positions from a float copy of the image region they cover (stride floats a row, with
// spare columns at the end): lanes are four horizontally adjacent positions, read with one load each
// tap; two groups are interleaved so that their additions overlap. Each lane runs the same float
// operations in the same order as its position alone.
void ScoresFromRegion(const float* window, float sumSquares, const float* region, std::ptrdiff_t stride,
                      int columns, int rows, int r, const float* means, float* scores) {
  const int side = 2 * r + 1;
  const int groupsPerRow = (columns + 3) / 4;
  const int groups = groupsPerRow * rows;
  for (int g = 0; g < groups; g += 2) {
    const int gb = g + 1 < groups ? g + 1 : g;
    const int rowA = g / groupsPerRow, startA = 4 * (g % groupsPerRow);
    const int rowB = gb / groupsPerRow, startB = 4 * (gb % groupsPerRow);
    float ma[4], mb[4];
    for (int l = 0; l < 4; ++l) {
      ma[l] = startA + l < columns ? means[rowA * columns + startA + l] : 0.0f;
      mb[l] = startB + l < columns ? means[rowB * columns + startB + l] : 0.0f;
    }
    const Float4 meanA = {ma[0], ma[1], ma[2], ma[3]}, meanB = {mb[0], mb[1], mb[2], mb[3]};
    Float4 squaresA = {0, 0, 0, 0}, crossA = {0, 0, 0, 0}, squaresB = {0, 0, 0, 0}, crossB = {0, 0, 0, 0};
    const float* a = region + rowA * stride + startA;
    const float* b = region + rowB * stride + startB;
    const float* w = window;
    for (int dy = 0; dy < side; ++dy, a += stride, b += stride) {
      for (int dx = 0; dx < side; ++dx, ++w) {
        const Float4 weight = {*w, *w, *w, *w};
        const Float4 da = Load4(a + dx) - meanA;
        const Float4 db = Load4(b + dx) - meanB;
        squaresA += da * da;
        crossA += weight * da;
        squaresB += db * db;
        crossB += weight * db;
      }
    }
    for (int l = 0; l < 4 && startA + l < columns; ++l) {
      scores[rowA * columns + startA + l] = CorrelationScore(crossA[l], sumSquares, squaresA[l]);
    }
    for (int l = 0; l < 4 && startB + l < columns; ++l) {
      scores[rowB * columns + startB + l] = CorrelationScore(crossB[l], sumSquares, squaresB[l]);
    }
  }
}

// The scores at any positions, given by the addresses of their windows' top-left pixels and their
// means: lanes are four positions, their pixels read one by one; lanes past the last position repeat
// it and their results are dropped.
void ScoresOfPositions(const float* window, float sumSquares, std::ptrdiff_t stride,
                       const std::uint8_t* const* corner, const float* means, int count, int r, float* scores) {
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

}  // namespace

void ScoresOfBlock(const float* window, float sumSquares, const GrayImage& image, int left, int top, int columns,
                   int rows, int r, float* scores) {
  const int count = columns * rows;
  if (count <= 0) return;
  float means[kScoreBlock];
  const size_t width = static_cast<size_t>(columns) + 2 * static_cast<size_t>(r);  // of the region
  const size_t regionColumns = width + 3;
  const size_t regionRows = static_cast<size_t>(rows) + 2 * static_cast<size_t>(r);
  if (regionColumns * regionRows <= kRegionFloats) {
    thread_local std::vector<float> region;
    thread_local std::vector<long long> columnSums;
    region.resize(regionColumns * regionRows);
    for (size_t y = 0; y < regionRows; ++y) {
      const std::uint8_t* from = image.Row(top - r + static_cast<int>(y)) + (left - r);
      float* to = region.data() + y * regionColumns;
      for (size_t x = 0; x < width; ++x) to[x] = static_cast<float>(from[x]);
      to[width] = to[width + 1] = to[width + 2] = 0.0f;
    }
    // Exact integer window sums: column sums slid down the rows, windows slid along each row.
    const double pixels = static_cast<double>((2LL * r + 1) * (2LL * r + 1));
    const int side = 2 * r + 1;
    columnSums.assign(width, 0);
    for (int dy = 0; dy < side; ++dy) {
      const std::uint8_t* row = image.Row(top - r + dy) + (left - r);
      for (size_t x = 0; x < width; ++x) columnSums[x] += row[x];
    }
    for (int j = 0; j < rows; ++j) {
      if (j > 0) {
        const std::uint8_t* entering = image.Row(top + j + r) + (left - r);
        const std::uint8_t* leaving = image.Row(top + j - r - 1) + (left - r);
        for (size_t x = 0; x < width; ++x) columnSums[x] += entering[x] - leaving[x];
      }
      long long sum = 0;
      for (int x = 0; x < side; ++x) sum += columnSums[static_cast<size_t>(x)];
      for (int i = 0; i < columns; ++i) {
        if (i > 0) sum += columnSums[static_cast<size_t>(i + 2 * r)] - columnSums[static_cast<size_t>(i - 1)];
        means[j * columns + i] = static_cast<float>(static_cast<double>(sum) / pixels);
      }
    }
    ScoresFromRegion(window, sumSquares, region.data(), static_cast<std::ptrdiff_t>(regionColumns), columns, rows,
                     r, means, scores);
    return;
  }
  const std::uint8_t* corner[kScoreBlock];
  for (int j = 0; j < rows; ++j) {
    SlidingMeans(image, left, top + j, columns, r, means + j * columns);
    for (int i = 0; i < columns; ++i) corner[j * columns + i] = image.Row(top + j - r) + (left + i - r);
  }
  // Too large a region to copy: the positions' pixels are read one by one.
  ScoresOfPositions(window, sumSquares, image.Stride(), corner, means, count, r, scores);
}

void ScoresAt(const float* window, float sumSquares, const GrayImage& image, const int* x, const int* y, int count,
              int r, float* scores) {
  for (int first = 0; first < count; first += kScoreBlock) {
    const int n = std::min(kScoreBlock, count - first);
    const std::uint8_t* corner[kScoreBlock];
    float means[kScoreBlock];
    for (int k = 0; k < n; ++k) {
      corner[k] = image.Row(y[first + k] - r) + (x[first + k] - r);
      means[k] = WindowMean(image, x[first + k], y[first + k], r);
    }
    ScoresOfPositions(window, sumSquares, image.Stride(), corner, means, n, r, scores + first);
  }
}

}  // namespace tessaly
