#pragma once
// The strict 3x3 local-maximum scan of a response image, shared by the detection at a threshold and the
// detection by count.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/ParallelChunks.h"

namespace tessaly {

// The pixels of one row, columns left .. left + n - 1, whose value is above t and strictly above their
// eight neighbours (`above`, `row` and `below` point at column 0 of three consecutive rows), appended
// to `out` as make(x, y, value) from left to right. All nine comparisons of a pixel are made at once (no
// early exit), so the compiler turns the test into vector code and its cost does not depend on the
// threshold; a NaN fails every comparison. `flags` is scratch space.
template <typename Item, typename Make>
void ScanRowMaxima(const float* above, const float* row, const float* below, int left, int n, float t, int y,
                   std::vector<std::uint32_t>& flags, std::vector<Item>& out, Make make) {
  // One word per pixel (a byte could alias the responses and keep the test scalar), padded to a
  // multiple of 4 so the flags are read 4 at a time.
  const size_t padded = static_cast<size_t>((n + 3) / 4 * 4);
  if (flags.size() < padded) flags.resize(padded, 0);  // flags past n are never taken
  above += left, row += left, below += left;
  std::uint32_t* flag = flags.data();
  for (int i = 0; i < n; ++i) {
    const float v = row[i];
    flag[i] = static_cast<std::uint32_t>((v > t) & (v > row[i - 1]) & (v > row[i + 1]) & (v > above[i - 1]) &
                                        (v > above[i]) & (v > above[i + 1]) & (v > below[i - 1]) &
                                        (v > below[i]) & (v > below[i + 1]));
  }
  for (int i = 0; i < n; i += 4) {
    if (!(flag[i] | flag[i + 1] | flag[i + 2] | flag[i + 3])) continue;
    for (int j = i; j < std::min(i + 4, n); ++j) {
      if (flag[j]) out.push_back(make(left + j, y, row[j]));
    }
  }
}

// Every pixel at least border (>= 1) inside the image whose value is above threshold and strictly above
// its eight neighbours, as make(x, y, value), in one list per chunk of rows (the chunks run on all
// cores): the lists joined in order are in raster order, as from one scan.
template <typename Item, typename Make>
std::vector<std::vector<Item>> ScanLocalMaxima(const FloatImage& response, float threshold, int border, Make make) {
  border = std::max(border, 1);
  const int W = response.Width(), H = response.Height();
  const int first = border, rows = H - 2 * border, columns = W - 2 * border;
  if (rows <= 0 || columns <= 0) return {};
  const int chunks = ChunkCount(rows, 64);
  std::vector<std::vector<Item>> found(static_cast<size_t>(chunks));
  ParallelChunks(rows, chunks, [&](int, int chunk, int begin, int end) {
    std::vector<Item>& out = found[static_cast<size_t>(chunk)];
    std::vector<std::uint32_t> flags;
    for (int y = first + begin; y < first + end; ++y) {
      ScanRowMaxima(response.Row(y - 1), response.Row(y), response.Row(y + 1), border, columns, threshold, y,
                    flags, out, make);
    }
  });
  return found;
}

}  // namespace tessaly
