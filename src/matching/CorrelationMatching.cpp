// Correlation-based three-view matching: candidates near the epipolar line, normalised cross-correlation
// of square windows, mutual best partners, transfer into image 3 and refinement there.
//
// The result is that of testing every image-2 point against every image-1 point in list order; the
// work is cut down by an index of the image-2 points walked along the epipolar band, by each window's
// zero-mean pixels being formed once per point and kept in row order (the candidates of one line lie
// side by side in memory), and by running the image-1 points, in row order too, on all cores. The best
// partner of an image-2 point is the highest score, the earliest image-1 point on a tie, which is what
// the in-order scan with strict comparisons keeps; the per-thread bests follow and merge by that rule.

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/PixelMemory.h"
#include "imaging/Progress.h"
#include "matching/EpipolarBandIndex.h"
#include "matching/Matches.h"
#include "matching/ParallelChunks.h"
#include "matching/PointOrder.h"
#include "matching/WindowCorrelation.h"

namespace tessaly {

namespace {

// Zero-mean windows of the points of an image are kept for the whole run when they fit in this budget,
// otherwise formed again where needed.
constexpr size_t kWindowCacheBytes = size_t{256} << 20;

struct Partner {
  float score = -1.0f;
  int index = -1;
};

// Keeps the higher score, the lower index on a tie: the in-order scan's choice, whatever the order of
// the offers. An unset partner (-1.0, -1) takes only scores above -1.0, as the scan's start value does.
inline void Offer(Partner& partner, float score, int index) {
  if (score > partner.score || (score == partner.score && partner.index >= 0 && index < partner.index)) {
    partner = Partner{score, index};
  }
}

// The window data of the points of one image: statistics, and the zero-mean pixels when they fit the
// budget, kept in row order.
class PointWindows {
 public:
  PointWindows(const GrayImage& image, const FeaturePointList& points, int r)
      : m_image(image), m_points(points), m_r(r), m_area((2 * r + 1) * (2 * r + 1)) {
    const int count = points.Count();
    m_valid.assign(static_cast<size_t>(count), 0);
    m_stats.resize(static_cast<size_t>(count));
    m_cached = static_cast<size_t>(count) * static_cast<size_t>(m_area) * sizeof(float) <= kWindowCacheBytes;
    // The windows are formed in row order, so that the image rows they read stay in the cache.
    const std::vector<int> order = RowOrder(points);
    if (m_cached) {
      m_windows = AllocatePixels(static_cast<size_t>(count) * static_cast<size_t>(m_area) * sizeof(float));
      m_slot.resize(static_cast<size_t>(count));
      for (size_t k = 0; k < order.size(); ++k) m_slot[static_cast<size_t>(order[k])] = static_cast<int>(k);
    }
    ParallelChunks(count, ChunkCount(count, 1024), [&](int, int, int first, int last) {
      int group[4], filled = 0;
      auto flush = [&]() {
        // Four at a time where possible; spare lanes repeat the last point.
        int x[4], y[4];
        float* out[4];
        WindowStatistics stats[4];
        for (int l = 0; l < 4; ++l) {
          const int j = group[std::min(l, filled - 1)];
          x[l] = points.At(j).x;
          y[l] = points.At(j).y;
          out[l] = Slot(j);
        }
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
      for (int k = first; k < last; ++k) {
        const int j = order[static_cast<size_t>(k)];
        const FeaturePoint& q = points.At(j);
        if (!WindowInside(image.Width(), image.Height(), q.x, q.y, r)) continue;
        m_valid[static_cast<size_t>(j)] = 1;
        if (!m_cached) {
          m_stats[static_cast<size_t>(j)] = ComputeWindowStatistics(image, q.x, q.y, r);
          continue;
        }
        group[filled++] = j;
        if (filled == 4) flush();
      }
      if (filled > 0) flush();
    });
    // What the pairing reads of a candidate, in one place: a candidate then costs one cache miss, not three.
    m_entries.resize(static_cast<size_t>(count));
    for (size_t j = 0; j < m_entries.size(); ++j) {
      if (m_valid[j]) m_entries[j] = Entry{m_stats[j].sumSquares, m_cached ? m_slot[j] : 0};
    }
  }

  bool Valid(int j) const { return m_entries[static_cast<size_t>(j)].slot >= 0; }
  const WindowStatistics& Stats(int j) const { return m_stats[static_cast<size_t>(j)]; }
  float SumSquares(int j) const { return m_entries[static_cast<size_t>(j)].sumSquares; }
  int Area() const { return m_area; }

  // The zero-mean window of point j: the cached one, or one formed in `scratch` (Area() floats).
  const float* Window(int j, float* scratch) const {
    if (m_cached) return CachedWindow(j);
    const FeaturePoint& q = m_points.At(j);
    ZeroMeanWindow(m_image, q.x, q.y, m_r, Stats(j).mean, scratch);
    return scratch;
  }

 private:
  float* Slot(int j) const {
    return reinterpret_cast<float*>(m_windows.get()) + static_cast<size_t>(m_slot[static_cast<size_t>(j)]) * static_cast<size_t>(m_area);
  }
  const float* CachedWindow(int j) const {
    return reinterpret_cast<const float*>(m_windows.get()) +
           static_cast<size_t>(m_entries[static_cast<size_t>(j)].slot) * static_cast<size_t>(m_area);
  }

  struct Entry {
    float sumSquares = 0.0f;
    int slot = -1;  // where the cached window is; -1 for a point without a window
  };

  const GrayImage& m_image;
  const FeaturePointList& m_points;
  int m_r;
  int m_area;
  bool m_cached = false;
  std::vector<std::uint8_t> m_valid;
  std::vector<WindowStatistics> m_stats;
  PixelMemory m_windows;  // floats, not zeroed: only the slots of valid windows are written and read
  std::vector<int> m_slot;  // where point j's window is kept: its rank in row order
  std::vector<Entry> m_entries;
};

}  // namespace

void Matches::MatchByCorrelation(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                                 const FeaturePointList& list1, const FeaturePointList& list2, int windowRadius,
                                 float threshold, float epipolarDistance, int searchRadius3, bool interiorPeak) {
  RemoveAll();
  const int r = windowRadius, s = searchRadius3;
  // A negative radius leaves no window and no search square, so nothing can match.
  if (r < 0 || s < 0 || list1.Empty() || list2.Empty()) return;
  // A window that fits in neither image 1 nor image 2 gives no pair. Windows of more than 2^26 pixels
  // (sides above 8191) are not supported: they would not fit the working memory anyway.
  const long long side = 2LL * r + 1;
  if (side > std::min(image1.Width(), image1.Height()) || side > std::min(image2.Width(), image2.Height()) ||
      side * side > (1LL << 26)) {
    return;
  }
  // Without room for the search square and its windows in image 3 no pair can give a record.
  if (2 * (static_cast<long long>(s) + r) + 1 > std::min(image3.Width(), image3.Height())) return;
  const int n1 = list1.Count(), n2 = list2.Count();

  const PointWindows windows1(image1, list1, r), windows2(image2, list2, r);
  const int area = windows2.Area();
  const EpipolarBandIndex band(list2);

  // Pairing pass: each image-1 point's best candidate, and per worker each image-2 point's best.
  const std::vector<int> order1 = RowOrder(list1);
  std::vector<int> bestOfOne(static_cast<size_t>(n1), -1);
  std::vector<std::vector<Partner>> bestOfTwo(static_cast<size_t>(WorkerCount()));
  ProgressCounter progress("matching by correlation", n1);
  ParallelChunks(n1, ChunkCount(n1, 64), [&](int worker, int, int begin, int end) {
    std::vector<Partner>& partners = bestOfTwo[static_cast<size_t>(worker)];
    if (partners.empty()) partners.resize(static_cast<size_t>(n2));
    std::vector<float> ownWindow(static_cast<size_t>(area));
    std::vector<float> scratch(4 * static_cast<size_t>(area));
    std::vector<int> candidates, valid;
    for (int k = begin; k < end; ++k) {
      const int i = order1[static_cast<size_t>(k)];
      const FeaturePoint& p = list1.At(i);
      if (!windows1.Valid(i)) continue;
      float line[3];
      EpipolarLine(p.x, p.y, line);
      band.Collect(line, epipolarDistance, candidates);
      valid.clear();
      for (int j : candidates) {
        if (windows2.Valid(j)) valid.push_back(j);
      }
      if (valid.empty()) continue;
      const WindowStatistics& stats1 = windows1.Stats(i);
      const float* window1 = windows1.Window(i, ownWindow.data());

      float best = -1.0f;
      int bestIndex = -1;
      auto consider = [&](int j, float cross) {
        const float score = CorrelationScore(cross, stats1.sumSquares, windows2.SumSquares(j));
        if (!(score > threshold)) return;
        if (score > best) {
          best = score;
          bestIndex = j;
        }
        Offer(partners[static_cast<size_t>(j)], score, i);
      };
      size_t c = 0;
      for (; c + 4 <= valid.size(); c += 4) {
        const float* others[4];
        for (int l = 0; l < 4; ++l) {
          others[l] = windows2.Window(valid[c + static_cast<size_t>(l)], scratch.data() + static_cast<size_t>(l) * area);
        }
        float cross[4];
        CrossSum4(window1, others, area, cross);
        for (int l = 0; l < 4; ++l) consider(valid[c + static_cast<size_t>(l)], cross[l]);
      }
      for (; c < valid.size(); ++c) {
        const float* other = windows2.Window(valid[c], scratch.data());
        consider(valid[c], CrossSum(window1, other, area));
      }
      bestOfOne[static_cast<size_t>(i)] = bestIndex;
    }
    progress.Add(end - begin);
  });

  // Merge the workers' bests by the same rule.
  std::vector<Partner> bestOfTwoMerged(static_cast<size_t>(n2));
  for (const std::vector<Partner>& partners : bestOfTwo) {
    for (size_t j = 0; j < partners.size(); ++j) {
      if (partners[j].index >= 0) Offer(bestOfTwoMerged[j], partners[j].score, partners[j].index);
    }
  }
  bestOfTwo.clear();

  // Transfer pass: mutual partners, transferred into image 3 and refined in the square around it.
  const long long W3 = image3.Width(), H3 = image3.Height(), margin = static_cast<long long>(s) + r;
  // The image-1 points go in row order, which keeps the image-3 rows they reach in the cache; each
  // one's record is kept at its place in list 1.
  std::vector<Match> found(static_cast<size_t>(n1), Match(0, 0, 0, 0, 0, 0));
  std::vector<std::uint8_t> matched(static_cast<size_t>(n1), 0);
  ParallelChunks(n1, ChunkCount(n1, 256), [&](int, int, int begin, int end) {
    const int side3 = 2 * s + 1;
    std::vector<float> scratch(static_cast<size_t>(area));
    float scores[kScoreBlock];
    for (int k = begin; k < end; ++k) {
      const int i = order1[static_cast<size_t>(k)];
      const int j = bestOfOne[static_cast<size_t>(i)];
      if (j < 0 || bestOfTwoMerged[static_cast<size_t>(j)].index != i) continue;
      const FeaturePoint& p = list1.At(i);
      const FeaturePoint& q = list2.At(j);
      int transferred[2];
      TransferPoint(p.x, p.y, q.x, q.y, transferred);
      const long long x3 = transferred[0], y3 = transferred[1];
      if (!(margin <= x3 && x3 < W3 - margin && margin <= y3 && y3 < H3 - margin)) continue;
      const float* window2 = windows2.Window(j, scratch.data());
      const float sumSquares2 = windows2.SumSquares(j);
      float best3 = -1.0f;
      int bx = 0, by = 0;
      // The search takes cx outer and cy inner, keeping the first of equal scores: the highest score,
      // and among equal ones the smallest cx, then the smallest cy. The scores are formed row by row,
      // which is cheapest, and compared by that rule.
      const int left = static_cast<int>(x3) - s, top = static_cast<int>(y3) - s;
      const int columns = std::min(side3, kScoreBlock), rowsPerBlock = std::max(1, kScoreBlock / columns);
      for (int row = 0; row < side3; row += rowsPerBlock) {
        const int rows = std::min(rowsPerBlock, side3 - row);
        for (int column = 0; column < side3; column += columns) {
          const int width = std::min(columns, side3 - column);
          ScoresOfBlock(window2, sumSquares2, image3, left + column, top + row, width, rows, r, scores);
          for (int down = 0; down < rows; ++down) {
            for (int across = 0; across < width; ++across) {
              const float score = scores[down * width + across];
              if (!(score > threshold)) continue;
              const int cx = left + column + across, cy = top + row + down;
              if (score > best3 || (score == best3 && best3 > -1.0f && (cx < bx || (cx == bx && cy < by)))) {
                best3 = score;
                bx = cx;
                by = cy;
              }
            }
          }
        }
      }
      if (!(best3 > 0.0f)) continue;
      // With interiorPeak, a best on the rim of the square is only where the search ended, not a peak.
      if (interiorPeak && !(std::abs(bx - x3) < s && std::abs(by - y3) < s)) continue;
      found[static_cast<size_t>(i)] = Match(p.x, p.y, q.x, q.y, bx, by);
      matched[static_cast<size_t>(i)] = 1;
    }
  });
  for (int i = 0; i < n1; ++i) {
    if (matched[static_cast<size_t>(i)]) m_records.push_back(found[static_cast<size_t>(i)]);
  }
}

}  // namespace tessaly
