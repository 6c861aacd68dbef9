// Epipolar-gradient matching: for each image-1 point, the image-2 points near its epipolar line are
// transferred into image 3 and scored (EpipolarGradientCost); the lowest cost, the earliest candidate
// on a tie, becomes a match if it is below the threshold.
//
// The candidates come from an index of the image-2 points walked along the epipolar band, in list
// order, so the scan is the one over every image-2 point; the image-1 points run on all cores and their
// records are merged in list order. Points whose 7x7 windows, or whose image-3 kernel window, would
// leave their image are not scored.

#include <cstdint>
#include <vector>

#include "matching/EpipolarBandIndex.h"
#include "matching/EpipolarGradientCost.h"
#include "matching/Matches.h"
#include "matching/ParallelChunks.h"

namespace tessaly {

namespace {
// Kernels above this side are not built: they would not fit the working memory, and no image the
// matcher meets is that large.
constexpr int kMaxKernelSize = 8191;
}  // namespace

void Matches::BuildGradientKernels(float scale, int n) {
  const int size = n >= 1 && n <= kMaxKernelSize ? n : 0;
  tessaly::BuildGradientKernels(scale, size, m_kernelX, m_kernelY);
  m_kernelSize = size;
}

void Matches::MatchByEpipolarGradient(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                                      const FloatImage& ix1, const FloatImage& iy1, const FloatImage& ix2,
                                      const FloatImage& iy2, const FeaturePointList& list1,
                                      const FeaturePointList& list2, float threshold, float epipolarDistance,
                                      float minGradient3, float scale, int filterDiameter, float weightRatio) {
  const float minGradientSq = minGradient3 * minGradient3;
  RemoveAll();
  const int n = filterDiameter;
  const int h = (n - 1) / 2;
  BuildGradientKernels(scale, n);
  if (n < 1 || n > kMaxKernelSize || list1.Empty() || list2.Empty()) return;

  GradientCostInputs in;
  in.image1 = &image1;
  in.image2 = &image2;
  in.image3 = &image3;
  in.ix1 = &ix1;
  in.iy1 = &iy1;
  in.ix2 = &ix2;
  in.iy2 = &iy2;
  in.kernelX = m_kernelX.data();
  in.kernelY = m_kernelY.data();
  in.kernelSize = n;
  in.tensor = m_TDouble.data();
  in.minGradientSq = minGradientSq;
  in.weightRatio = weightRatio;

  const int n1 = list1.Count(), n2 = list2.Count();
  std::vector<std::uint8_t> scorable2(static_cast<size_t>(n2));
  for (int j = 0; j < n2; ++j) scorable2[static_cast<size_t>(j)] = ImagePointScorable(in, list2.At(j), true) ? 1 : 0;
  const EpipolarBandIndex band(list2);
  const long long W3 = image3.Width(), H3 = image3.Height();

  const int chunks = ChunkCount(n1, 32);
  std::vector<std::vector<Match>> found(static_cast<size_t>(chunks));
  ParallelChunks(n1, chunks, [&](int, int chunk, int begin, int end) {
    std::vector<int> candidates;
    for (int i = begin; i < end; ++i) {
      const FeaturePoint& p1 = list1.At(i);
      if (!ImagePointScorable(in, p1, false)) continue;
      float line[3];
      EpipolarLine(p1.x, p1.y, line);
      band.Collect(line, epipolarDistance, candidates);
      double best = 1e12;
      bool recorded = false;
      FeaturePoint bestP2, bestP3;
      for (int j : candidates) {
        if (!scorable2[static_cast<size_t>(j)]) continue;
        const FeaturePoint& p2 = list2.At(j);
        FeaturePoint p3;
        TransferPoint(p1, p2, p3);
        if (!(h <= p3.x && p3.x < W3 - h && h <= p3.y && p3.y < H3 - h)) continue;
        if (!ImageThreePointScorable(in, p3)) continue;
        const double cost = EpipolarGradientCost(in, p1, p2, p3, best);
        if (cost < best) {
          best = cost;
          bestP2 = p2;
          bestP3 = p3;
          recorded = true;
        }
      }
      if (recorded && best < threshold) {
        found[static_cast<size_t>(chunk)].emplace_back(p1.x, p1.y, bestP2.x, bestP2.y, bestP3.x, bestP3.y);
      }
    }
  });
  for (const std::vector<Match>& part : found) m_records.insert(m_records.end(), part.begin(), part.end());
}

}  // namespace tessaly
