// Epipolar-gradient matching: for each image-1 point, the image-2 points near its epipolar line are
// transferred into image 3 and scored (EpipolarGradientCost); the lowest cost, the earliest candidate
// on a tie, becomes a match if it is below the threshold.
//
// The candidates come from an index of the image-2 points walked along the epipolar band, in list
// order, so the scan is the one over every image-2 point; the image-1 points run on all cores and their
// records are merged in list order. Points whose 7x7 windows, or whose image-3 kernel window, would
// leave their image are not scored.
//
// What the in-order scan keeps is the candidate of lowest cost, the earliest in list 2 among equal
// costs, if its cost is below 1e12; a candidate cut short by an early return has a cost above the best
// so far and is never kept. So the candidates may be taken in any order with that rule, and they are
// taken in order of a lower bound of their cost: the images-1-2 side term c1, which needs neither the
// transfer nor image 3 (the cost is the largest of its terms, or 1e9 for a weak image-3 gradient, and a
// side term is at most 255). Once the bound exceeds the best cost no later candidate can win, and
// within a candidate each further term is formed only while it can still win. The edge sides and edge
// lines of each image-1 and image-2 point are measured once.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "matching/EpipolarBandIndex.h"
#include "matching/EpipolarGradientCost.h"
#include "matching/Matches.h"
#include "imaging/Progress.h"
#include "matching/ParallelChunks.h"
#include "matching/PointOrder.h"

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
  std::vector<EdgeSideMeans> sides2(static_cast<size_t>(n2));
  std::vector<EdgeLine> lines2(static_cast<size_t>(n2));
  ParallelChunks(n2, ChunkCount(n2, 1024), [&](int, int, int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const FeaturePoint& p2 = list2.At(j);
      if (!ImagePointScorable(in, p2, true)) continue;
      scorable2[static_cast<size_t>(j)] = 1;
      sides2[static_cast<size_t>(j)] = MeasureEdgeSides(image2, p2, ix2.At(p2.x, p2.y), iy2.At(p2.x, p2.y));
      lines2[static_cast<size_t>(j)] = EdgeLineThrough(p2, ix2.At(p2.x, p2.y), iy2.At(p2.x, p2.y));
    }
  });
  const EpipolarBandIndex band(list2);
  const long long W3 = image3.Width(), H3 = image3.Height();

  // Image-1 points are taken row by row, which keeps the image-3 rows they reach in the cache; each
  // one's record is kept at its place in list 1.
  const std::vector<int> order1 = RowOrder(list1);
  const int chunks = ChunkCount(n1, 32);
  std::vector<Match> found(static_cast<size_t>(n1), Match(0, 0, 0, 0, 0, 0));
  std::vector<std::uint8_t> matched(static_cast<size_t>(n1), 0);
  struct Candidate {
    double bound;  // c1 (at most 255), or 1e9 when c1 is not a number: only a weak gradient can then
                   // give a cost
    int j;
    double C1() const { return bound < 1e9 ? bound : std::numeric_limits<double>::quiet_NaN(); }
    bool operator<(const Candidate& o) const { return bound < o.bound || (bound == o.bound && j < o.j); }
  };
  constexpr int kBatch = 8;
  ProgressCounter progress("matching by epipolar gradient", n1);
  ParallelChunks(n1, chunks, [&](int, int, int begin, int end) {
    std::vector<int> candidates;
    std::vector<Candidate> ordered;
    for (int k = begin; k < end; ++k) {
      const int i = order1[static_cast<size_t>(k)];
      const FeaturePoint& p1 = list1.At(i);
      if (!ImagePointScorable(in, p1, false)) continue;
      float line[3];
      EpipolarLine(p1.x, p1.y, line);
      band.Collect(line, epipolarDistance, candidates);
      const EdgeSideMeans sides1 = MeasureEdgeSides(image1, p1, ix1.At(p1.x, p1.y), iy1.At(p1.x, p1.y));
      ordered.clear();
      for (int j : candidates) {
        if (!scorable2[static_cast<size_t>(j)]) continue;
        const double c1 = CompareEdgeSides(sides1, sides2[static_cast<size_t>(j)]);
        ordered.push_back(Candidate{std::isnan(c1) ? 1e9 : c1, j});
      }
      if (ordered.empty()) continue;
      std::sort(ordered.begin(), ordered.end());
      const EdgeLine line1 = EdgeLineThrough(p1, ix1.At(p1.x, p1.y), iy1.At(p1.x, p1.y));

      double best = 1e12;
      int bestJ = -1;
      FeaturePoint bestP3;
      size_t next = 0;
      // The first candidate alone: it usually sets a best cost that no later one can reach, and the
      // others need then neither their transfer nor their image-3 gradient.
      int batchSize = 1;
      while (next < ordered.size()) {
        // A batch of candidates still able to win, transferred, with their image-3 gradients.
        const Candidate* batch[kBatch];
        FeaturePoint p3s[kBatch];
        int size = 0;
        while (next < ordered.size() && size < batchSize) {
          const Candidate& c = ordered[next];
          if (c.bound > best) {
            next = ordered.size();
            break;
          }
          ++next;
          const FeaturePoint& p2 = list2.At(c.j);
          int transferred[2];
          TransferPoint(p1.x, p1.y, p2.x, p2.y, transferred);
          const FeaturePoint p3(transferred[0], transferred[1]);
          if (!(h <= p3.x && p3.x < W3 - h && h <= p3.y && p3.y < H3 - h)) continue;
          if (!ImageThreePointScorable(in, p3)) continue;
          batch[size] = &c;
          p3s[size++] = p3;
        }
        batchSize = kBatch;
        if (size == 0) continue;
        float gx[kBatch], gy[kBatch];
        if (size == 1) {
          ImageThreeGradient(in, p3s[0], gx[0], gy[0]);
        } else {
          ImageThreeGradients(in, p3s, size, gx, gy);
        }
        for (int k = 0; k < size; ++k) {
          const Candidate& c = *batch[k];
          if (c.bound > best) break;
          double cost = 1e9;
          if (!(gx[k] * gx[k] + gy[k] * gy[k] < minGradientSq)) {
            const EdgeSideMeans& sides = sides2[static_cast<size_t>(c.j)];
            const double c2 = CompareEdgeSides(MeasureEdgeSides(image3, p3s[k], gx[k], gy[k]), sides);
            const double sides12 = Larger(c.C1(), c2);
            if (!(sides12 <= best)) continue;  // above the best, or not a number
            cost = Larger(AngleTerm(in, line1, lines2[static_cast<size_t>(c.j)], gx[k], gy[k]), sides12);
          }
          if (cost < best || (cost == best && c.j < bestJ)) {
            best = cost;
            bestJ = c.j;
            bestP3 = p3s[k];
          }
        }
      }
      if (bestJ >= 0 && best < threshold) {
        const FeaturePoint& p2 = list2.At(bestJ);
        found[static_cast<size_t>(i)] = Match(p1.x, p1.y, p2.x, p2.y, bestP3.x, bestP3.y);
        matched[static_cast<size_t>(i)] = 1;
      }
    }
    progress.Add(end - begin);
  });
  for (int i = 0; i < n1; ++i) {
    if (matched[static_cast<size_t>(i)]) m_records.push_back(found[static_cast<size_t>(i)]);
  }
}

}  // namespace tessaly
