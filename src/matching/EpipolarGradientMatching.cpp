// Epipolar-gradient matching: for each image-1 point, the image-2 points near its epipolar line are
// transferred into image 3 and scored (EpipolarGradientCost); the lowest cost, the earliest candidate
// on a tie, becomes a match if it is below the threshold.
//
// The candidates come from an index of the image-2 points walked along the epipolar band: exactly the
// points the scan over every image-2 point would test. The image-1 points run on all cores and their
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
//
// Several image-1 points are searched side by side, one candidate of each at a time, so that the
// image-3 gradients of those candidates are formed together in the lanes of one batch; each search
// takes its candidates in its own order against its own best so far, as if it ran alone. Transfers,
// image-3 gradients and edge sides are formed in vector lanes (AVX2 where the processor has it), each
// lane with the arithmetic of the scalar functions, so every value is theirs. Points are visited in row
// order with the memory of those a dozen ahead asked for, since waiting for their derivatives and
// windows would otherwise dominate.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "matching/EpipolarBandIndex.h"
#include "matching/EpipolarGradientCost.h"
#include "matching/EpipolarGradientLanes.h"
#include "matching/Matches.h"
#include "imaging/ParallelChunks.h"
#include "imaging/Progress.h"
#include "matching/PointOrder.h"
#include "matching/TransferLanes.h"

namespace tessaly {

namespace {
// Kernels above this side are not built: they would not fit the working memory, and no image the
// matcher meets is that large.
constexpr int kMaxKernelSize = 8191;

// Image-1 points searched side by side, so that their image-3 gradients fill the lanes of one batch.
constexpr int kSearches = 8;

// An image-2 point with what scoring it needs.
struct PointTwo {
  EdgeSideMeans sides{0.0, 0.0};
  EdgeLine line{0.0, 0.0};
  FeaturePoint p;
  int j = 0;  // index in list 2
  bool scorable = false;
};

// How many points ahead the memory a point's scoring reads is asked for: the derivatives and windows
// of points in row order lie on different cache lines, and waiting for each in turn dominates.
constexpr int kPrefetchAhead = 12;

// Asks for the derivatives at p and its 7x7 window in `image`, when they lie inside. Always inlined:
// the compiler takes a call that only reads memory for one without effect and drops it.
[[gnu::always_inline]] inline void PrefetchPoint(const GrayImage& image, const FloatImage& ix, const FloatImage& iy, FeaturePoint p) {
  const int half = kEdgeSideWindow / 2;
  if (p.x < half || p.y < half || p.x + half >= image.Width() || p.y + half >= image.Height()) return;
  if (p.x >= ix.Width() || p.y >= ix.Height() || p.x >= iy.Width() || p.y >= iy.Height()) return;
  __builtin_prefetch(&ix.At(p.x, p.y));
  __builtin_prefetch(&iy.At(p.x, p.y));
  for (int y = p.y - half; y <= p.y + half; ++y) {
    const std::uint8_t* row = image.Row(y);
    __builtin_prefetch(row + p.x - half);
    __builtin_prefetch(row + p.x + half);
  }
}

// Asks for the n x n window at p3 in image 3, inside by the caller's test.
[[gnu::always_inline]] inline void PrefetchWindow(const GrayImage& image, FeaturePoint p3, int n) {
  const int h = (n - 1) / 2;
  for (int y = p3.y - h; y < p3.y - h + n; ++y) {
    const std::uint8_t* row = image.Row(y);
    __builtin_prefetch(row + p3.x - h);
    __builtin_prefetch(row + p3.x - h + n - 1);
  }
}

struct Candidate {
  double bound;  // c1 (at most 255), or 1e9 when c1 is not a number: only a weak gradient can then give
                 // a cost
  int j;         // index in list 2
  int slot;      // place among the image-2 points in row order
  double C1() const { return bound < 1e9 ? bound : std::numeric_limits<double>::quiet_NaN(); }
};

// Up to this many candidates are ordered by rank, above it by sorting.
constexpr size_t kRankedCandidates = 32;

// Puts the candidates in ascending order of bound; equal bounds may come in any order, since the best
// is chosen by (cost, index in list 2) whatever the order. A few are ranked without branches: the rank
// of a candidate is the count of those before it in that order, equal bounds taken in place order.
void OrderCandidates(std::vector<Candidate>& candidates) {
  const size_t count = candidates.size();
  if (count > kRankedCandidates) {
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.bound < b.bound; });
    return;
  }
  double bounds[kRankedCandidates];
  for (size_t k = 0; k < count; ++k) bounds[k] = candidates[k].bound;
  Candidate ranked[kRankedCandidates];
  for (size_t k = 0; k < count; ++k) {
    size_t rank = 0;
    for (size_t m = 0; m < k; ++m) rank += bounds[m] <= bounds[k] ? 1 : 0;
    for (size_t m = k + 1; m < count; ++m) rank += bounds[m] < bounds[k] ? 1 : 0;
    ranked[rank] = candidates[k];
  }
  std::copy(ranked, ranked + count, candidates.begin());
}

// The scan of one image-1 point: its candidates in order of their bound, the next one to score, and the
// best so far.
struct Search {
  int i = -1;
  FeaturePoint p1;
  EdgeLine line1{0.0, 0.0};
  std::vector<Candidate> ordered;
  std::vector<FeaturePoint> p3;  // the image-3 points of the candidates before `transferred` not skipped
  size_t transferred = 0;
  size_t next = 0;
  double best = 1e12;
  int bestJ = -1;
  FeaturePoint bestP3;
};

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
  // The image-2 points in row order, each with its edge sides and edge line: the candidates of one
  // epipolar line then lie side by side in memory, and the image rows read here stay in the cache.
  const std::vector<int> order2 = RowOrder(list2);
  FeaturePointList rows2;
  for (int j : order2) rows2.Append(list2.At(j));
  std::vector<PointTwo> points2(static_cast<size_t>(n2));
  ParallelChunks(n2, ChunkCount(n2, 1024), [&](int, int, int begin, int end) {
    for (int slot = begin; slot < end; ++slot) {
      if (slot + kPrefetchAhead < end) PrefetchPoint(image2, ix2, iy2, rows2.At(slot + kPrefetchAhead));
      PointTwo& q = points2[static_cast<size_t>(slot)];
      q.p = rows2.At(slot);
      q.j = order2[static_cast<size_t>(slot)];
      if (!ImagePointScorable(in, q.p, true)) continue;
      q.scorable = true;
      const double ix = ix2.At(q.p.x, q.p.y), iy = iy2.At(q.p.x, q.p.y);
      q.sides = MeasureEdgeSidesWide(image2, q.p, ix, iy);
      q.line = EdgeLineThrough(q.p, ix, iy);
    }
  });
  const EpipolarBandIndex band(rows2);
  const long long W3 = image3.Width(), H3 = image3.Height();

  // Image-1 points are taken row by row, which keeps the image-3 rows they reach in the cache; each
  // one's record is kept at its place in list 1.
  const std::vector<int> order1 = RowOrder(list1);
  // Their coordinates copied in that order: read through order1 from list 1 while the scoring streams
  // image rows through the cache, each would be a miss.
  std::vector<FeaturePoint> rows1(static_cast<size_t>(n1));
  for (int k = 0; k < n1; ++k) rows1[static_cast<size_t>(k)] = list1.At(order1[static_cast<size_t>(k)]);
  const int chunks = ChunkCount(n1, 32);
  std::vector<Match> found(static_cast<size_t>(n1), Match(0, 0, 0, 0, 0, 0));
  std::vector<std::uint8_t> matched(static_cast<size_t>(n1), 0);
  ProgressCounter progress("matching by epipolar gradient", n1);
  ParallelChunks(n1, chunks, [&](int, int, int begin, int end) {
    std::vector<int> candidates;
    Search searches[kSearches];
    int nextPoint = begin;
    // Starts search s on the next image-1 point that has candidates; false when the chunk has none left.
    auto start = [&](Search& s) {
      while (nextPoint < end) {
        if (nextPoint + kPrefetchAhead < end) {
          PrefetchPoint(image1, ix1, iy1, rows1[static_cast<size_t>(nextPoint + kPrefetchAhead)]);
        }
        const int i = order1[static_cast<size_t>(nextPoint)];
        const FeaturePoint p1 = rows1[static_cast<size_t>(nextPoint++)];
        if (!ImagePointScorable(in, p1, false)) continue;
        float line[3];
        EpipolarLine(p1.x, p1.y, line);
        band.Collect(line, epipolarDistance, candidates);
        const double ix = ix1.At(p1.x, p1.y), iy = iy1.At(p1.x, p1.y);
        const EdgeSideMeans sides1 = MeasureEdgeSidesWide(image1, p1, ix, iy);
        s.ordered.clear();
        for (int slot : candidates) {
          const PointTwo& q = points2[static_cast<size_t>(slot)];
          if (!q.scorable) continue;
          const double c1 = CompareEdgeSides(sides1, q.sides);
          s.ordered.push_back(Candidate{std::isnan(c1) ? 1e9 : c1, q.j, slot});
        }
        if (s.ordered.empty()) continue;
        OrderCandidates(s.ordered);
        s.i = i;
        s.p1 = p1;
        s.line1 = EdgeLineThrough(p1, ix, iy);
        s.p3.resize(s.ordered.size());
        s.transferred = 0;
        s.next = 0;
        s.best = 1e12;
        s.bestJ = -1;
        return true;
      }
      return false;
    };
    auto finish = [&](const Search& s) {
      if (s.bestJ >= 0 && s.best < threshold) {
        const FeaturePoint& p2 = list2.At(s.bestJ);
        found[static_cast<size_t>(s.i)] = Match(s.p1.x, s.p1.y, p2.x, p2.y, s.bestP3.x, s.bestP3.y);
        matched[static_cast<size_t>(s.i)] = 1;
      }
    };
    // The next candidate of s that can still win and has an image-3 window, transferred; false when
    // s has none left.
    auto advance = [&](Search& s, FeaturePoint& p3) {
      while (s.next < s.ordered.size()) {
        const Candidate& c = s.ordered[s.next];
        if (c.bound > s.best) break;
        if (s.next >= s.transferred) {
          // Four candidates transferred at once (or those left); spare lanes repeat the last.
          int x2[4], y2[4], x3[4], y3[4];
          for (size_t l = 0; l < 4; ++l) {
            const size_t k = std::min(s.next + l, s.ordered.size() - 1);
            const FeaturePoint& p2 = points2[static_cast<size_t>(s.ordered[k].slot)].p;
            x2[l] = p2.x;
            y2[l] = p2.y;
          }
          TransferFour(m_T, s.p1.x, s.p1.y, x2, y2, x3, y3);
          const size_t count = std::min<size_t>(4, s.ordered.size() - s.next);
          for (size_t l = 0; l < count; ++l) s.p3[s.next + l] = FeaturePoint(x3[l], y3[l]);
          s.transferred = s.next + count;
        }
        p3 = s.p3[s.next++];
        if (!(h <= p3.x && p3.x < W3 - h && h <= p3.y && p3.y < H3 - h)) continue;
        if (!ImageThreePointScorable(in, p3)) continue;
        PrefetchWindow(image3, p3, n);
        return true;
      }
      return false;
    };

    bool live[kSearches];
    for (int k = 0; k < kSearches; ++k) live[k] = start(searches[k]);
    for (;;) {
      // One candidate from each live search, a finished search taking the next image-1 point.
      int owner[kSearches];
      FeaturePoint p3s[kSearches];
      int count = 0;
      for (int k = 0; k < kSearches; ++k) {
        while (live[k]) {
          if (advance(searches[k], p3s[count])) {
            owner[count++] = k;
            break;
          }
          finish(searches[k]);
          live[k] = start(searches[k]);
        }
      }
      if (count == 0) break;
      float gx[kSearches], gy[kSearches];
      ImageThreeGradients(in, p3s, count, gx, gy);
      for (int r = 0; r < count; ++r) {
        Search& s = searches[owner[r]];
        const Candidate& c = s.ordered[s.next - 1];
        const PointTwo& q = points2[static_cast<size_t>(c.slot)];
        double cost = 1e9;
        if (!(gx[r] * gx[r] + gy[r] * gy[r] < minGradientSq)) {
          const double c2 = CompareEdgeSides(MeasureEdgeSidesWide(image3, p3s[r], gx[r], gy[r]), q.sides);
          const double sides12 = Larger(c.C1(), c2);
          if (!(sides12 <= s.best)) continue;  // above the best, or not a number
          cost = Larger(AngleTerm(in, s.line1, q.line, gx[r], gy[r]), sides12);
        }
        if (cost < s.best || (cost == s.best && c.j < s.bestJ)) {
          s.best = cost;
          s.bestJ = c.j;
          s.bestP3 = p3s[r];
        }
      }
    }
    progress.Add(end - begin);
  });
  for (int i = 0; i < n1; ++i) {
    if (matched[static_cast<size_t>(i)]) m_records.push_back(found[static_cast<size_t>(i)]);
  }
}

}  // namespace tessaly
