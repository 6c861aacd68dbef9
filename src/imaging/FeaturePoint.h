#pragma once
// A detected feature's pixel position and the ordered list of them kept for one image.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tessaly {

struct FeaturePoint {
  int x = 0;  // column, 0 = leftmost
  int y = 0;  // row, 0 = top
  FeaturePoint() = default;
  FeaturePoint(int x_, int y_) : x(x_), y(y_) {}
  bool operator==(const FeaturePoint& other) const { return x == other.x && y == other.y; }
  bool operator!=(const FeaturePoint& other) const { return !(*this == other); }
};

// Points in insertion order; new points go to the tail and every reader walks head to tail.
// Removal is done in batches (RemoveIf), which keeps the order of the remaining points and costs one
// pass, where a walk removing one element at a time would be quadratic on a contiguous list.
class FeaturePointList {
 public:
  using const_iterator = std::vector<FeaturePoint>::const_iterator;

  void Append(const FeaturePoint& point) { m_points.push_back(point); }
  void Append(int x, int y) { m_points.emplace_back(x, y); }
  int Count() const { return static_cast<int>(m_points.size()); }
  bool Empty() const { return m_points.empty(); }
  const FeaturePoint& At(int index) const { return m_points[static_cast<size_t>(index)]; }
  const FeaturePoint& operator[](int index) const { return At(index); }
  void RemoveAt(int index) { m_points.erase(m_points.begin() + index); }
  template <typename Predicate>
  void RemoveIf(Predicate remove) {
    m_points.erase(std::remove_if(m_points.begin(), m_points.end(), remove), m_points.end());
  }
  void Clear() { m_points.clear(); }
  void Reserve(int count) { m_points.reserve(static_cast<size_t>(count)); }

  const_iterator begin() const { return m_points.begin(); }
  const_iterator end() const { return m_points.end(); }
  const std::vector<FeaturePoint>& Points() const { return m_points; }

  bool operator==(const FeaturePointList& other) const { return m_points == other.m_points; }

 private:
  std::vector<FeaturePoint> m_points;
};

}  // namespace tessaly
