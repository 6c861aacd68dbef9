// Correlation-based three-view matching: candidates near the epipolar line, normalised cross-correlation
// of square windows, mutual best partners, transfer into image 3 and refinement there.
//
// The result is that of testing every image-2 point against every image-1 point in list order. The
// work is cut down by an index of the image-2 points walked along the epipolar band, by each window's
// pixels being formed once per point and kept in row order (the candidates of one line lie side by
// side in memory), and by running the image-1 points, in row order too, on all cores. For windows up
// to 63 x 63 pixels the pairs are compared by their exact integer coefficients, which lie within a
// known distance of the float scores (CorrelationBound.h): the float score of a pair is formed only
// where the coefficients cannot decide a comparison, and where it is formed it is the scan's value.
// The best partner of a point is the highest score, the earliest point of the other list on a tie,
// which is what the in-order scan with strict comparisons keeps; the candidates may then be taken in
// any order, and the per-thread bests merge by the same rule.

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <vector>

#include "imaging/ParallelChunks.h"
#include "imaging/Progress.h"
#include "matching/CorrelationBound.h"
#include "matching/EpipolarBandIndex.h"
#include "matching/Matches.h"
#include "matching/PointWindows.h"
#include "matching/SearchSquareBound.h"
#include "matching/WindowCorrelation.h"

namespace tessaly {

namespace {

// What the pairing passes on: for each image-1 slot its best image-2 slot, and for each image-2 slot
// the image-1 point that is its best partner (-1: none).
struct Pairing {
  std::vector<int> bestOfOne;
  std::vector<int> bestOfTwo;
};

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

// The candidates of an image-1 point: the image-2 slots near its epipolar line whose windows exist.
void CollectCandidates(const Matches& matches, const EpipolarBandIndex& band, const PointWindows& windows2,
                       const FeaturePoint& p, float epipolarDistance, std::vector<int>& candidates) {
  float line[3];
  matches.EpipolarLine(p.x, p.y, line);
  band.Collect(line, epipolarDistance, candidates);
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](int slot2) { return !windows2.Valid(slot2); }),
                   candidates.end());
}

// Pairing by float scores, where the windows are not kept as integers (above 63 x 63 pixels, or too
// many): every candidate scored.
Pairing PairByScores(const Matches& matches, const PointWindows& windows1, const PointWindows& windows2,
                     const EpipolarBandIndex& band, float threshold, float epipolarDistance) {
  const int n1 = static_cast<int>(windows1.Order().size()), n2 = static_cast<int>(windows2.Order().size());
  const int area = windows2.Area();
  Pairing pairing;
  pairing.bestOfOne.assign(static_cast<size_t>(n1), -1);
  std::vector<std::vector<Partner>> bestOfTwo(static_cast<size_t>(WorkerCount()));
  ProgressCounter progress("matching by correlation", n1);
  ParallelChunks(n1, ChunkCount(n1, 64), [&](int worker, int, int begin, int end) {
    std::vector<Partner>& partners = bestOfTwo[static_cast<size_t>(worker)];
    if (partners.empty()) partners.resize(static_cast<size_t>(n2));
    std::vector<float> ownWindow(static_cast<size_t>(area));
    std::vector<float> scratch(4 * static_cast<size_t>(area));
    std::vector<int> candidates;
    for (int slot1 = begin; slot1 < end; ++slot1) {
      if (!windows1.Valid(slot1)) continue;
      const int i = windows1.PointAt(slot1);
      CollectCandidates(matches, band, windows2, windows1.PointInSlot(slot1), epipolarDistance, candidates);
      if (candidates.empty()) continue;
      const WindowStatistics& stats1 = windows1.Stats(slot1);
      const float* window1 = windows1.Window(slot1, ownWindow.data());
      float best = -1.0f;
      int bestSlot = -1, bestIndex = -1;
      auto consider = [&](int slot2, float cross) {
        const float score = CorrelationScore(cross, stats1.sumSquares, windows2.SumSquares(slot2));
        if (!(score > threshold)) return;
        const int j = windows2.PointAt(slot2);
        if (score > best || (score == best && j < bestIndex)) {
          best = score;
          bestSlot = slot2;
          bestIndex = j;
        }
        Offer(partners[static_cast<size_t>(slot2)], score, i);
      };
      // Four at a time; spare lanes repeat the last candidate and are dropped.
      for (size_t c = 0; c < candidates.size(); c += 4) {
        const size_t lanes = std::min<size_t>(4, candidates.size() - c);
        const float* others[4];
        for (size_t l = 0; l < 4; ++l) {
          others[l] = windows2.Window(candidates[c + std::min(l, lanes - 1)], scratch.data() + l * static_cast<size_t>(area));
        }
        float cross[4];
        CrossSum4(window1, others, area, cross);
        for (size_t l = 0; l < lanes; ++l) consider(candidates[c + l], cross[l]);
      }
      pairing.bestOfOne[static_cast<size_t>(slot1)] = bestSlot;
    }
    progress.Add(end - begin);
  });
  std::vector<Partner> merged(static_cast<size_t>(n2));
  for (const std::vector<Partner>& partners : bestOfTwo) {
    for (size_t slot2 = 0; slot2 < partners.size(); ++slot2) {
      if (partners[slot2].index >= 0) Offer(merged[slot2], partners[slot2].score, partners[slot2].index);
    }
  }
  pairing.bestOfTwo.resize(static_cast<size_t>(n2));
  for (size_t slot2 = 0; slot2 < merged.size(); ++slot2) pairing.bestOfTwo[slot2] = merged[slot2].index;
  return pairing;
}

// A pair as the bounded pairing compares it: its exact coefficient and, once needed, its float score.
// index is the point that breaks a tie of scores (the lower wins); -1 for "none yet", which, as the
// scan's start value -1.0, takes only scores above -1.0.
struct BoundedPair {
  double coefficient = 0.0;
  float score = -1.0f;
  bool formed = true;  // whether score holds the pair's float score
  int index = -1;
  int slot1 = -1, slot2 = -1;
};

// Float scores of pairs formed from the images, exactly as the scan forms them.
class PairScorer {
 public:
  PairScorer(const PointWindows& windows1, const PointWindows& windows2)
      : m_windows1(windows1), m_windows2(windows2), m_window1(static_cast<size_t>(windows1.Area())),
        m_window2(static_cast<size_t>(windows2.Area())) {}

  void Form(BoundedPair& pair) {
    if (pair.formed) return;
    if (pair.slot1 != m_slot1) {
      m_stats1 = m_windows1.FormWindow(pair.slot1, m_window1.data());
      m_slot1 = pair.slot1;
    }
    const WindowStatistics stats2 = m_windows2.FormWindow(pair.slot2, m_window2.data());
    pair.score = CorrelationScore(CrossSum(m_window1.data(), m_window2.data(), m_windows1.Area()),
                                  m_stats1.sumSquares, stats2.sumSquares);
    pair.formed = true;
  }

 private:
  const PointWindows& m_windows1;
  const PointWindows& m_windows2;
  std::vector<float> m_window1, m_window2;
  int m_slot1 = -1;
  WindowStatistics m_stats1;
};

// Whether `offer` takes the place of `held` by the scan's rule (higher score, lower index on a tie),
// deciding by the coefficients where they lie farther apart than two bounds of the float error.
bool Beats(BoundedPair& offer, BoundedPair& held, double bound, PairScorer& scorer) {
  if (held.index < 0) {
    if (offer.coefficient > -1.0 + bound) return true;
    scorer.Form(offer);
    return offer.score > -1.0f;
  }
  if (offer.coefficient > held.coefficient + 2.0 * bound) return true;
  if (offer.coefficient < held.coefficient - 2.0 * bound) return false;
  scorer.Form(offer);
  scorer.Form(held);
  return offer.score > held.score || (offer.score == held.score && offer.index < held.index);
}

// Pairing by integer coefficients: a candidate below the threshold by more than the bound is dropped
// at once, one above it by more than the bound passes without a float score.
Pairing PairByCoefficients(const Matches& matches, const PointWindows& windows1, const PointWindows& windows2,
                           const EpipolarBandIndex& band, float threshold, float epipolarDistance) {
  const int n1 = static_cast<int>(windows1.Order().size()), n2 = static_cast<int>(windows2.Order().size());
  const int area = windows2.Area(), length = windows2.IntegerLength();
  const double bound = CorrelationScoreErrorBound(area);
  const double cut = static_cast<double>(threshold) - bound, sure = static_cast<double>(threshold) + bound;
  Pairing pairing;
  pairing.bestOfOne.assign(static_cast<size_t>(n1), -1);
  std::vector<std::vector<BoundedPair>> bestOfTwo(static_cast<size_t>(WorkerCount()));
  ProgressCounter progress("matching by correlation", n1);
  ParallelChunks(n1, ChunkCount(n1, 64), [&](int worker, int, int begin, int end) {
    std::vector<BoundedPair>& partners = bestOfTwo[static_cast<size_t>(worker)];
    if (partners.empty()) partners.resize(static_cast<size_t>(n2));
    PairScorer scorer(windows1, windows2);
    std::vector<int> candidates;
    std::vector<double> coefficients;
    for (int slot1 = begin; slot1 < end; ++slot1) {
      if (!windows1.Valid(slot1)) continue;
      const int i = windows1.PointAt(slot1);
      CollectCandidates(matches, band, windows2, windows1.PointInSlot(slot1), epipolarDistance, candidates);
      const size_t count = candidates.size();
      coefficients.resize(count);
      const std::int16_t* own = windows1.IntegerPixels(slot1);
      const IntegerWindowSums ownSums = windows1.IntegerSums(slot1);
      size_t c = 0;
      for (; c + 4 <= count; c += 4) {
        const std::int16_t* others[4];
        for (int l = 0; l < 4; ++l) others[l] = windows2.IntegerPixels(candidates[c + static_cast<size_t>(l)]);
        std::int32_t cross[4];
        IntegerCrossSums4(own, others, length, cross);
        for (size_t l = 0; l < 4; ++l) {
          coefficients[c + l] = CorrelationCoefficient(cross[l], area, ownSums, windows2.IntegerSums(candidates[c + l]));
        }
      }
      for (; c < count; ++c) {
        const int slot2 = candidates[c];
        coefficients[c] = CorrelationCoefficient(IntegerCrossSum(own, windows2.IntegerPixels(slot2), length), area,
                                                 ownSums, windows2.IntegerSums(slot2));
      }
      BoundedPair best;
      for (size_t k = 0; k < count; ++k) {
        if (!(coefficients[k] >= cut)) continue;
        const int slot2 = candidates[k];
        BoundedPair offer{coefficients[k], -1.0f, false, windows2.PointAt(slot2), slot1, slot2};
        if (!(offer.coefficient > sure)) {
          scorer.Form(offer);
          if (!(offer.score > threshold)) continue;
        }
        if (Beats(offer, best, bound, scorer)) best = offer;
        BoundedPair asPartner = offer;
        asPartner.index = i;
        if (Beats(asPartner, partners[static_cast<size_t>(slot2)], bound, scorer)) {
          partners[static_cast<size_t>(slot2)] = asPartner;
        }
      }
      pairing.bestOfOne[static_cast<size_t>(slot1)] = best.index >= 0 ? best.slot2 : -1;
    }
    progress.Add(end - begin);
  });
  std::vector<BoundedPair> merged(static_cast<size_t>(n2));
  PairScorer scorer(windows1, windows2);
  for (std::vector<BoundedPair>& partners : bestOfTwo) {
    for (size_t slot2 = 0; slot2 < partners.size(); ++slot2) {
      if (partners[slot2].index >= 0 && Beats(partners[slot2], merged[slot2], bound, scorer)) merged[slot2] = partners[slot2];
    }
  }
  pairing.bestOfTwo.resize(static_cast<size_t>(n2));
  for (size_t slot2 = 0; slot2 < merged.size(); ++slot2) pairing.bestOfTwo[slot2] = merged[slot2].index;
  return pairing;
}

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
  const int n1 = list1.Count();

  const bool bounded = PointWindows::Boundable(n1, r) && PointWindows::Boundable(list2.Count(), r);
  const PointWindows windows1(image1, list1, r, bounded), windows2(image2, list2, r, bounded);
  const int area = windows2.Area();
  // The band index answers in slots of image 2, which are also where its windows are kept.
  const EpipolarBandIndex band(windows2.InSlotOrder());
  const Pairing pairing = bounded ? PairByCoefficients(*this, windows1, windows2, band, threshold, epipolarDistance)
                                  : PairByScores(*this, windows1, windows2, band, threshold, epipolarDistance);
  const double bound = CorrelationScoreErrorBound(area), cut = static_cast<double>(threshold) - bound;

  // Transfer pass: mutual partners, transferred into image 3 and refined in the square around it.
  const bool boundedSearch = bounded && SquareCoefficientsAvailable(r);
  const long long W3 = image3.Width(), H3 = image3.Height(), margin = static_cast<long long>(s) + r;
  // The image-1 points go in row order, which keeps the image-3 rows they reach in the cache; each
  // one's record is kept at its place in list 1.
  std::vector<Match> found(static_cast<size_t>(n1), Match(0, 0, 0, 0, 0, 0));
  std::vector<std::uint8_t> matched(static_cast<size_t>(n1), 0);
  ParallelChunks(n1, ChunkCount(n1, 256), [&](int, int, int begin, int end) {
    const int side3 = 2 * s + 1;
    std::vector<float> scratch(static_cast<size_t>(area));
    float scores[kScoreBlock];
    std::vector<int> xs, ys;
    std::vector<float> exact;
    std::vector<double> coefficients(boundedSearch ? static_cast<size_t>(side3) * static_cast<size_t>(side3) : 0);
    for (int slot1 = begin; slot1 < end; ++slot1) {
      const int slot2 = pairing.bestOfOne[static_cast<size_t>(slot1)];
      if (slot2 < 0) continue;
      const int i = windows1.PointAt(slot1);
      if (pairing.bestOfTwo[static_cast<size_t>(slot2)] != i) continue;
      const FeaturePoint& p = windows1.PointInSlot(slot1);
      const FeaturePoint& q = windows2.PointInSlot(slot2);
      int transferred[2];
      TransferPoint(p.x, p.y, q.x, q.y, transferred);
      const long long x3 = transferred[0], y3 = transferred[1];
      if (!(margin <= x3 && x3 < W3 - margin && margin <= y3 && y3 < H3 - margin)) continue;
      const float* window2 = nullptr;
      float sumSquares2 = 0.0f;
      auto formWindow2 = [&]() {
        if (window2) return;
        if (bounded) {
          sumSquares2 = windows2.FormWindow(slot2, scratch.data()).sumSquares;
          window2 = scratch.data();
        } else {
          window2 = windows2.Window(slot2, scratch.data());
          sumSquares2 = windows2.SumSquares(slot2);
        }
      };
      float best3 = -1.0f;
      int bx = 0, by = 0;
      // The search takes cx outer and cy inner, keeping the first of equal scores: the highest score,
      // and among equal ones the smallest cx, then the smallest cy, whatever order the scores come in.
      auto offer3 = [&](float score, int cx, int cy) {
        if (!(score > threshold)) return;
        if (score > best3 || (score == best3 && best3 > -1.0f && (cx < bx || (cx == bx && cy < by)))) {
          best3 = score;
          bx = cx;
          by = cy;
        }
      };
      const int left = static_cast<int>(x3) - s, top = static_cast<int>(y3) - s;
      if (boundedSearch) {
        // Only the positions whose exact coefficient comes within two bounds of the highest, and
        // within one of the threshold, can hold the best float score. A single one that surely passes
        // the threshold and zero is the best without its float score; otherwise they are scored.
        const WindowRows rows2(windows2.IntegerPixels(slot2), r);
        SquareCoefficients(rows2, windows2.IntegerSums(slot2), image3, left, top, side3, side3, r, coefficients.data());
        double highest = -std::numeric_limits<double>::infinity();  // windows without contrast take no part
        for (const double c : coefficients) highest = c > highest ? c : highest;
        const double floor = std::max(cut, highest - 2.0 * bound);
        xs.clear();
        ys.clear();
        for (int down = 0; down < side3; ++down) {
          for (int across = 0; across < side3; ++across) {
            if (!(coefficients[static_cast<size_t>(down * side3 + across)] >= floor)) continue;
            xs.push_back(left + across);
            ys.push_back(top + down);
          }
        }
        if (xs.size() == 1 && highest > std::max(static_cast<double>(threshold), 0.0) + bound) {
          best3 = 1.0f;  // stands for a score known to pass
          bx = xs[0];
          by = ys[0];
        } else if (!xs.empty()) {
          formWindow2();
          exact.resize(xs.size());
          ScoresAt(window2, sumSquares2, image3, xs.data(), ys.data(), static_cast<int>(xs.size()), r, exact.data());
          for (size_t k = 0; k < xs.size(); ++k) offer3(exact[k], xs[k], ys[k]);
        }
      } else {
        // The scores are formed row by row, which is cheapest.
        formWindow2();
        const int columns = std::min(side3, kScoreBlock), rowsPerBlock = std::max(1, kScoreBlock / columns);
        for (int row = 0; row < side3; row += rowsPerBlock) {
          const int rows = std::min(rowsPerBlock, side3 - row);
          for (int column = 0; column < side3; column += columns) {
            const int width = std::min(columns, side3 - column);
            ScoresOfBlock(window2, sumSquares2, image3, left + column, top + row, width, rows, r, scores);
            for (int down = 0; down < rows; ++down) {
              for (int across = 0; across < width; ++across) {
                offer3(scores[down * width + across], left + column + across, top + row + down);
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
