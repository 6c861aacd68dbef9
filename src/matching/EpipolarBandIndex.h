#pragma once
// An index of the feature points of image 2 that answers "which points lie near this epipolar line"
// without testing every point. The points are kept in horizontal strips (and vertical ones for steep
// lines) of several heights, sorted along the strip; a line visits the strips its band crosses and,
// in each, only the stretch the band covers. Every point found there is tested with
// Matches::PointLineDistanceSq itself, and the stretches are chosen with a margin wider than any
// rounding of that test, so the answer is exactly the set a test of every point would give.

#include <mutex>
#include <vector>

#include "imaging/FeaturePoint.h"

namespace tessaly {

class EpipolarBandIndex {
 public:
  explicit EpipolarBandIndex(const FeaturePointList& points);
  EpipolarBandIndex(const EpipolarBandIndex&) = delete;
  EpipolarBandIndex& operator=(const EpipolarBandIndex&) = delete;

  // Replaces `out` by the indices, in ascending list order, of the points p with
  // Matches::PointLineDistanceSq(p.x, p.y, line) < maxDistanceSq.
  void Collect(const float line[3], float maxDistanceSq, std::vector<int>& out) const;

 private:
  // Points grouped in strips of `height` rows (or columns), each strip sorted by the other coordinate.
  struct Strips {
    int height = 1;
    long long first = 0;                 // strip number of the lowest across coordinate
    std::vector<int> start;              // strip s holds entries start[s] .. start[s + 1]
    std::vector<int> along, across, index;
  };
  // sorted: the point indices in order of (along, index).
  // The strips of one orientation, made when a line first needs them (safe from several threads).
  const std::vector<Strips>& Levels(bool rows) const;
  static std::vector<Strips> MakeLevels(const std::vector<FeaturePoint>& points, bool rows, long long extent,
                                        double tallest);
  static Strips MakeStrips(const std::vector<FeaturePoint>& points, const std::vector<int>& sorted, bool rows,
                           int height);
  void CollectAll(const float line[3], float maxDistanceSq, std::vector<int>& out) const;
  void Walk(const Strips& strips, bool rows, const float line[3], float maxDistanceSq, double reach,
            std::vector<int>& out) const;

  std::vector<FeaturePoint> m_points;
  long long m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
  double m_maxAbsX = 0, m_maxAbsY = 0;  // largest |x| and |y| of any point
  double m_density = 0;                 // points per pixel of the bounding box
  mutable std::vector<Strips> m_rows, m_columns;  // strip heights 1, 2, 4, ...
  mutable std::once_flag m_rowsMade, m_columnsMade;
};

}  // namespace tessaly
