#pragma once
// Visiting feature points row by row keeps the image rows and index entries they touch in the cache.
// The matchers visit points in this order but report them in list order.

#include <algorithm>
#include <numeric>
#include <vector>

#include "imaging/FeaturePoint.h"

namespace tessaly {

// Reorders `order` stably by key(i), a value in [0, range).
template <typename Key>
void CountingSortBy(std::vector<int>& order, size_t range, Key key) {
  std::vector<int> start(range + 1, 0);
  for (int i : order) ++start[static_cast<size_t>(key(i)) + 1];
  for (size_t k = 0; k < range; ++k) start[k + 1] += start[k];
  std::vector<int> sorted(order.size());
  for (int i : order) sorted[static_cast<size_t>(start[static_cast<size_t>(key(i))]++)] = i;
  order.swap(sorted);
}

// The indices of the points in order of the coordinate along (x when byX, else y), then index.
inline std::vector<int> OrderAlong(const std::vector<FeaturePoint>& points, bool byX) {
  std::vector<int> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  if (points.empty()) return order;
  auto coordinate = [&](int i) { return byX ? points[static_cast<size_t>(i)].x : points[static_cast<size_t>(i)].y; };
  long long low = coordinate(0), high = low;
  for (int i : order) {
    low = std::min<long long>(low, coordinate(i));
    high = std::max<long long>(high, coordinate(i));
  }
  if (high - low < 4 * static_cast<long long>(points.size()) + 1024) {
    CountingSortBy(order, static_cast<size_t>(high - low + 1), [&](int i) { return coordinate(i) - low; });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return coordinate(a) < coordinate(b); });
  }
  return order;
}

// The indices of the points in order of (y, x, index).
inline std::vector<int> RowOrder(const FeaturePointList& points) {
  const std::vector<FeaturePoint>& p = points.Points();
  std::vector<int> order = OrderAlong(p, true);
  if (p.empty()) return order;
  // A stable pass by y keeps the x order within each row.
  long long low = p[0].y, high = low;
  for (const FeaturePoint& q : p) {
    low = std::min<long long>(low, q.y);
    high = std::max<long long>(high, q.y);
  }
  if (high - low < 4 * static_cast<long long>(p.size()) + 1024) {
    CountingSortBy(order, static_cast<size_t>(high - low + 1),
                   [&](int i) { return p[static_cast<size_t>(i)].y - low; });
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return p[static_cast<size_t>(a)].y < p[static_cast<size_t>(b)].y; });
  }
  return order;
}

}  // namespace tessaly
