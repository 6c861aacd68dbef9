#include "refine/BlockAverage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessaly {

BlockPatch AverageAround(const GrayImage& image, int x, int y, int half, int factor) {
  BlockPatch patch;
  // 16 x 16 blocks of 255 still sum within 16 bits.
  if (factor < 2 || factor > 16 || factor % 2 != 0 || half < 0) return patch;
  const int before = factor / 2, after = factor / 2 - 1;  // pixels of x's block before and after x
  if (x < before || y < before || x + after >= image.Width() || y + after >= image.Height()) return patch;
  const int left = std::min(half, (x - before) / factor), right = std::min(half, (image.Width() - 1 - after - x) / factor);
  const int top = std::min(half, (y - before) / factor), bottom = std::min(half, (image.Height() - 1 - after - y) / factor);
  patch.image = GrayImage(left + right + 1, top + bottom + 1);
  patch.x = left;
  patch.y = top;
  const int width = patch.image.Width();
  const int first = x - before - factor * left;  // the first column of the first block
  const int area = factor * factor;
  // The block's rows summed first, then its columns: loops the compiler runs on vectors.
  std::vector<std::uint16_t> rows(static_cast<size_t>(factor) * static_cast<size_t>(width));
  for (int j = 0; j < patch.image.Height(); ++j) {
    const int row = y - before + factor * (j - top);
    std::fill(rows.begin(), rows.end(), std::uint16_t{0});
    for (int k = 0; k < factor; ++k) {
      const std::uint8_t* in = image.Row(row + k) + first;
      for (size_t c = 0; c < rows.size(); ++c) rows[c] = static_cast<std::uint16_t>(rows[c] + in[c]);
    }
    std::uint8_t* out = patch.image.Row(j);
    for (int i = 0; i < width; ++i) {
      int sum = area / 2;
      for (int k = 0; k < factor; ++k) sum += rows[static_cast<size_t>(factor * i + k)];
      out[i] = static_cast<std::uint8_t>(sum / area);
    }
  }
  return patch;
}

}  // namespace tessaly
