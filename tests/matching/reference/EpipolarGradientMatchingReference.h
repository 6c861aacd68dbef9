/*
 * Runs one exhaustive search per image-1 point: its epipolar line selects image-2 candidates, each
 * pair is transferred to image 3, and the cheapest scorable triple survives. Each image-1 point
 * yields at most one record, in list1 order, while one image-2 point may serve several records.
 */
#pragma once
// The epipolar-gradient matcher as a plain quadratic scan: every image-2 point tested against every
// image-1 point in list order, each scored with the shipped cost. The shipped matcher must give the
// same records in the same order.

#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/EpipolarGradientCost.h"
#include "matching/Match.h"
#include "matching/Matches.h"
#include "imaging/FeaturePoint.h"

namespace tessaly::reference {

inline std::vector<Match> MatchByEpipolarGradient(const Matches& geometry, const GrayImage& image1,
                                                  const GrayImage& image2, const GrayImage& image3,
                                                  const FloatImage& ix1, const FloatImage& iy1,
                                                  const FloatImage& ix2, const FloatImage& iy2,
                                                  const FeaturePointList& list1, const FeaturePointList& list2,
                                                  float threshold, float epipolarDistance, float minGradient3,
                                                  float scale, int n, float weightRatio) {
  std::vector<Match> records;
  const float g = minGradient3 * minGradient3;
  // An empty window gives no records, and leaving here keeps h from being computed for n below 1.
  if (n < 1) return records;
  const int h = (n - 1) / 2;
  std::vector<float> kernelX, kernelY;
  BuildGradientKernels(scale, n, kernelX, kernelY);
  GradientCostInputs in;
  in.image1 = &image1;
  in.image2 = &image2;
  in.image3 = &image3;
  in.ix1 = &ix1;
  in.iy1 = &iy1;
  in.ix2 = &ix2;
  in.iy2 = &iy2;
  // The inputs hold bare pointers into both kernel vectors, which must stay alive and unresized
  // throughout the scan.
  in.kernelX = kernelX.data();
  in.kernelY = kernelY.data();
  in.kernelSize = n;
  in.tensor = geometry.TrifocalTensorDouble().data();
  in.minGradientSq = g;
  in.weightRatio = weightRatio;
  const long long W3 = image3.Width(), H3 = image3.Height();
  for (const FeaturePoint& p1 : list1) {
    float line[3];
    geometry.EpipolarLine(p1.x, p1.y, line);
    double best = 1e12;
    bool recorded = false;
    FeaturePoint best2, best3;
    for (const FeaturePoint& p2 : list2) {
      // Written as a negated test so that a NaN distance is rejected too.
      if (!(Matches::PointLineDistanceSq(p2.x, p2.y, line) < epipolarDistance)) continue;
      FeaturePoint p3;
      geometry.TransferPoint(p1, p2, p3);
      // The whole window must fit in image 3: with n = 5, h is 2, so a width of 100 admits x from
      // 2 up to but excluding 98.
      if (!(h <= p3.x && p3.x < W3 - h && h <= p3.y && p3.y < H3 - h)) continue;
      if (!ImagePointScorable(in, p1, false) || !ImagePointScorable(in, p2, true) ||
          !ImageThreePointScorable(in, p3)) {
        continue;
      }
      const double c = EpipolarGradientCost(in, p1, p2, p3, best);
      // Strictly less, so on equal costs the earlier list2 point stays.
      if (c < best) {
        best = c;
        best2 = p2;
        best3 = p3;
        recorded = true;
      }
    }
    // Without the flag, a threshold above 1e12 would emit a record for a point that had no
    // candidate.
    if (recorded && best < threshold) records.emplace_back(p1.x, p1.y, best2.x, best2.y, best3.x, best3.y);
  }
  return records;
}

}  // namespace tessaly::reference
