/*
 * Lays out the points of one image in row order and forms the correlation window of each point
 * that has room for one, in parallel chunks. In bounded mode a slot holds integer sums followed by
 * 16-bit pixels; otherwise it has float statistics, plus zero-mean pixels if all slots fit the
 * budget. Window hides that last difference by forming the pixels again from the image, which must
 * therefore outlive the object.
 */
#include "matching/PointWindows.h"

#include <algorithm>

#include "imaging/ParallelChunks.h"
#include "matching/PointOrder.h"

namespace tessaly {

namespace {

// The windows are kept for the whole run when they fit in this budget, otherwise formed where needed.
constexpr size_t kWindowCacheBytes = size_t{256} << 20;

}  // namespace

bool PointWindows::Boundable(int count, int r) {
  const long long area = (2LL * r + 1) * (2LL * r + 1);
  // The area is checked before it is narrowed to int for BoundedWindowLength.
  if (r < 0 || area > kMaxBoundedWindowArea) return false;
  const size_t stride = sizeof(IntegerWindowSums) + static_cast<size_t>(BoundedWindowLength(static_cast<int>(area))) * sizeof(std::int16_t);
  return static_cast<size_t>(count) * stride <= kWindowCacheBytes;
}

PointWindows::PointWindows(const GrayImage& image, const FeaturePointList& points, int r, bool bounded)
    : m_image(image), m_r(r), m_area((2 * r + 1) * (2 * r + 1)), m_bounded(bounded) {
  const int count = points.Count();
  const size_t slots = static_cast<size_t>(count);
  m_order = RowOrder(points);
  m_slot.resize(slots);
  m_inSlots.Reserve(count);
  // m_slot is the inverse of m_order: points at rows 7, 2, 5 give the order 1, 2, 0 and the slots
  // 2, 0, 1.
  for (size_t s = 0; s < slots; ++s) {
    m_slot[static_cast<size_t>(m_order[s])] = static_cast<int>(s);
    m_inSlots.Append(points.At(m_order[s]));
  }
  m_entries.resize(slots);
  m_integerLength = BoundedWindowLength(m_area);
  m_integerStride = sizeof(IntegerWindowSums) + static_cast<size_t>(m_integerLength) * sizeof(std::int16_t);
  if (m_bounded) {
    m_integerWindows = AllocatePixels(slots * m_integerStride);
  } else {
    m_stats.resize(slots);
    // With r = 5 a window takes 121 floats or 484 bytes, so up to 554618 points are cached.
    m_cached = slots * static_cast<size_t>(m_area) * sizeof(float) <= kWindowCacheBytes;
    if (m_cached) m_windows = AllocatePixels(slots * static_cast<size_t>(m_area) * sizeof(float));
  }
  // Slot order is row order, so the image rows the windows read stay in the cache.
  ParallelChunks(count, ChunkCount(count, 1024), [&](int, int, int first, int last) {
    // The group is local to the chunk and each chunk writes only its own slots, so no locking is
    // needed.
    int group[4], filled = 0;
    auto flush = [&]() {
      // Four at a time where possible; spare lanes repeat the last window.
      int x[4], y[4];
      float* out[4];
      WindowStatistics stats[4];
      for (int l = 0; l < 4; ++l) {
        const int s = group[std::min(l, filled - 1)];
        x[l] = PointInSlot(s).x;
        y[l] = PointInSlot(s).y;
        out[l] = FloatSlot(s);
      }
      // A partial group is formed window by window: 10 windows in a chunk make two calls of four,
      // then two single ones.
      if (filled < 4) {
        for (int l = 0; l < filled; ++l) {
          m_stats[static_cast<size_t>(group[l])] = ZeroMeanWindowWithStatistics(image, x[l], y[l], r, out[l]);
        }
      } else {
        ZeroMeanWindowsWithStatistics4(image, x, y, r, out, stats);
        for (int l = 0; l < 4; ++l) m_stats[static_cast<size_t>(group[l])] = stats[l];
      }
      filled = 0;
    };
    for (int s = first; s < last; ++s) {
      const FeaturePoint& q = PointInSlot(s);
      // A skipped point keeps valid at 0 and its pixels unwritten, so Valid must be checked before
      // a slot is read.
      if (!WindowInside(image.Width(), image.Height(), q.x, q.y, r)) continue;
      m_entries[static_cast<size_t>(s)].valid = 1;
      if (m_bounded) {
        unsigned char* slot = IntegerSlot(s);
        const IntegerWindowSums sums =
            IntegerWindow(image, q.x, q.y, r, reinterpret_cast<std::int16_t*>(slot + sizeof(IntegerWindowSums)));
        std::memcpy(slot, &sums, sizeof sums);
      } else if (m_cached) {
        group[filled++] = s;
        if (filled == 4) flush();
      } else {
        m_stats[static_cast<size_t>(s)] = ComputeWindowStatistics(image, q.x, q.y, r);
      }
    }
    // Without this the last one to three windows of a chunk would be marked valid but never
    // formed.
    if (filled > 0) flush();
  });
  if (!m_bounded) {
    for (size_t s = 0; s < slots; ++s) m_entries[s].sumSquares = m_stats[s].sumSquares;
  }
}

// Reads the image and not the kept windows, so it works in both modes.
WindowStatistics PointWindows::FormWindow(int s, float* out) const {
  const FeaturePoint& q = PointInSlot(s);
  return ZeroMeanWindowWithStatistics(m_image, q.x, q.y, m_r, out);
}

// The result points into the cache or into scratch, so it may change once scratch is reused.
// Bounded mode leaves m_stats empty and must not come here.
const float* PointWindows::Window(int s, float* scratch) const {
  if (m_cached) return FloatSlot(s);
  const FeaturePoint& q = PointInSlot(s);
  ZeroMeanWindow(m_image, q.x, q.y, m_r, Stats(s).mean, scratch);
  return scratch;
}

}  // namespace tessaly
