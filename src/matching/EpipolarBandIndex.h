#pragma once
// A grid over the feature points of image 2 that answers "which points lie near this epipolar line"
// without testing every point. Each point in the cells the line's band crosses is tested with
// Matches::PointLineDistanceSq itself, and the cells are chosen with a margin wider than any rounding
// of that test, so the answer is exactly the set a test of every point would give.

#include <vector>

#include "workspace/FeaturePoint.h"

namespace tessaly {

class EpipolarBandIndex {
 public:
  explicit EpipolarBandIndex(const FeaturePointList& points);

  // Replaces `out` by the indices, in ascending list order, of the points p with
  // Matches::PointLineDistanceSq(p.x, p.y, line) < maxDistanceSq.
  void Collect(const float line[3], float maxDistanceSq, std::vector<int>& out) const;

  int CellSize() const { return m_cell; }

 private:
  void CollectAll(const float line[3], float maxDistanceSq, std::vector<int>& out) const;
  void TestCell(long long cell, const float line[3], float maxDistanceSq, std::vector<int>& out) const;

  std::vector<FeaturePoint> m_points;
  double m_maxAbsX = 0, m_maxAbsY = 0;  // largest |x| and |y| of any point
  long long m_originX = 0, m_originY = 0;
  int m_cell = 1;                       // side of a square cell in pixels
  long long m_columns = 0, m_rows = 0;
  std::vector<int> m_cellStart;         // points of cell c: m_cellPoints[m_cellStart[c] .. m_cellStart[c + 1])
  std::vector<int> m_cellPoints;        // point indices, ascending within each cell
};

}  // namespace tessaly
