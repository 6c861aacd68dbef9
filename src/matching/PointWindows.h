#pragma once
// The correlation windows of the feature points of one image, formed once per point and kept in slots
// in row order: the candidates near one epipolar line lie in a few rows, so their windows sit side by
// side in memory. Windows small enough are kept as 16-bit pixels with their integer sums (see
// CorrelationBound.h), their float form made only where asked; others as float statistics and, when
// they fit the budget, zero-mean pixels.

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelMemory.h"
#include "matching/CorrelationBound.h"
#include "matching/WindowCorrelation.h"

namespace tessaly {

class PointWindows {
 public:
  // bounded: keep the windows as 16-bit pixels and integer sums; only where Boundable.
  PointWindows(const GrayImage& image, const FeaturePointList& points, int r, bool bounded);
  // Whether `count` windows of radius r can be kept that way.
  static bool Boundable(int count, int r);
  PointWindows(const PointWindows&) = delete;
  PointWindows& operator=(const PointWindows&) = delete;

  int Area() const { return m_area; }
  // The point whose window is in slot s, the slot of point j, and the points in slot order.
  int PointAt(int s) const { return m_order[static_cast<size_t>(s)]; }
  int SlotOf(int j) const { return m_slot[static_cast<size_t>(j)]; }
  const std::vector<int>& Order() const { return m_order; }
  // The points in slot order: point s is that of slot s.
  const FeaturePointList& InSlotOrder() const { return m_inSlots; }
  const FeaturePoint& PointInSlot(int s) const { return m_inSlots.At(s); }

  // Whether the window in slot s lies inside the image.
  bool Valid(int s) const { return m_entries[static_cast<size_t>(s)].valid != 0; }

  // The float window in slot s formed afresh into `out` (Area() floats), with its statistics.
  WindowStatistics FormWindow(int s, float* out) const;

  // Without Bounded(): the statistics and sum of squares of slot s, and its zero-mean window, the kept
  // one or one formed in `scratch` (Area() floats).
  const WindowStatistics& Stats(int s) const { return m_stats[static_cast<size_t>(s)]; }
  float SumSquares(int s) const { return m_entries[static_cast<size_t>(s)].sumSquares; }
  const float* Window(int s, float* scratch) const;

  // Whether the windows are kept as 16-bit pixels (IntegerLength() of them) and integer sums.
  bool Bounded() const { return m_bounded; }
  int IntegerLength() const { return m_integerLength; }
  const std::int16_t* IntegerPixels(int s) const {
    return reinterpret_cast<const std::int16_t*>(IntegerSlot(s) + sizeof(IntegerWindowSums));
  }
  IntegerWindowSums IntegerSums(int s) const {
    IntegerWindowSums sums;
    std::memcpy(&sums, IntegerSlot(s), sizeof sums);
    return sums;
  }

 private:
  // What the pairing reads of a candidate besides its pixels, in one place.
  struct Entry {
    float sumSquares = 0.0f;
    std::int32_t valid = 0;
  };

  float* FloatSlot(int s) const {
    return reinterpret_cast<float*>(m_windows.get()) + static_cast<size_t>(s) * static_cast<size_t>(m_area);
  }
  unsigned char* IntegerSlot(int s) const { return m_integerWindows.get() + static_cast<size_t>(s) * m_integerStride; }

  const GrayImage& m_image;
  int m_r;
  int m_area;
  bool m_cached = false;
  bool m_bounded = false;
  int m_integerLength = 0;
  size_t m_integerStride = 0;  // bytes a slot: the integer sums, then the 16-bit pixels
  std::vector<int> m_order;    // slot -> point
  std::vector<int> m_slot;     // point -> slot
  FeaturePointList m_inSlots;
  std::vector<Entry> m_entries;
  std::vector<WindowStatistics> m_stats;
  PixelMemory m_windows;         // zero-mean floats; only the slots of valid windows are written and read
  PixelMemory m_integerWindows;  // sums and 16-bit pixels, likewise
};

}  // namespace tessaly
