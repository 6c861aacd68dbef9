/*
 * Finds point triples in three stages that hand on indices into the two lists. Window statistics
 * are computed once per listed point, then each image-1 point and each image-2 point remembers its
 * best-scoring partner near the epipolar line. Pairs that chose each other are transferred into
 * image 3, where a small search around the predicted position picks the final point. Ties go to
 * the first candidate met, so the loop orders are part of the result.
 */
#pragma once
// The correlation matcher as a plain quadratic scan: every image-2 point tested against every image-1
// point in list order, window statistics and scores formed directly from the pixels. The shipped
// matcher must give the same records in the same order.

#include <cmath>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/Match.h"
#include "matching/Matches.h"
#include "imaging/FeaturePoint.h"

namespace tessaly::reference {

// The window reaches r pixels each way, t is the score to exceed, e bounds the squared distance to
// the epipolar line, and s is the search reach in image 3. Records come out in list1 order.
inline std::vector<Match> MatchByCorrelation(const Matches& geometry, const GrayImage& image1,
                                             const GrayImage& image2, const GrayImage& image3,
                                             const FeaturePointList& list1, const FeaturePointList& list2, int r,
                                             float t, float e, int s, bool interiorPeak = false) {
  std::vector<Match> records;
  if (r < 0 || s < 0) return records;
  struct Stats {
    bool valid = false;
    float mean = 0.0f, squares = 0.0f;
  };
  // The sums x + r and y + r are formed in 64 bits so that far-out coordinates cannot overflow.
  // With r = 1 and a width of 10, x may run from 1 to 8.
  auto stats = [r](const GrayImage& image, int x, int y) {
    Stats st;
    if (!(x >= r && y >= r && static_cast<long long>(x) + r < image.Width() &&
          static_cast<long long>(y) + r < image.Height())) {
      return st;  // the window would leave the image: the point takes no part
    }
    st.valid = true;
    long long sum = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) sum += image.At(x + dx, y + dy);
    const long long count = (2LL * r + 1) * (2LL * r + 1);
    st.mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
    // Left as a plain sum of squared deviations, since the window size cancels in the score. Float
    // addition depends on order, so another loop order could change the last bits and with them a
    // tie.
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const float d = static_cast<float>(image.At(x + dx, y + dy)) - st.mean;
        st.squares += d * d;
      }
    return st;
  };
  auto score = [r](const GrayImage& a, int xa, int ya, const Stats& sa, const GrayImage& b, int xb, int yb,
                   const Stats& sb) {
    float sum = 0.0f;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        sum += (static_cast<float>(a.At(xa + dx, ya + dy)) - sa.mean) *
               (static_cast<float>(b.At(xb + dx, yb + dy)) - sb.mean);
      }
    // A flat window has squares of 0, which makes this 0 / 0, a NaN that fails every later
    // "greater than" test.
    return sum / std::sqrt(sa.squares * sb.squares);
  };

  const int n1 = list1.Count(), n2 = list2.Count();
  std::vector<Stats> stats1, stats2;
  for (const FeaturePoint& p : list1) stats1.push_back(stats(image1, p.x, p.y));
  for (const FeaturePoint& q : list2) stats2.push_back(stats(image2, q.x, q.y));
  std::vector<float> best2(static_cast<size_t>(n2), -1.0f);
  std::vector<int> partner2(static_cast<size_t>(n2), -1), partner1(static_cast<size_t>(n1), -1);

  for (int i = 0; i < n1; ++i) {
    const FeaturePoint& p = list1.At(i);
    if (!stats1[static_cast<size_t>(i)].valid) continue;
    float best = -1.0f;
    int bestIndex = -1;
    float line[3];
    geometry.EpipolarLine(p.x, p.y, line);
    for (int j = 0; j < n2; ++j) {
      const FeaturePoint& q = list2.At(j);
      // Written as a negation so that a NaN distance is rejected as well.
      if (!(Matches::PointLineDistanceSq(q.x, q.y, line) < e)) continue;
      if (!stats2[static_cast<size_t>(j)].valid) continue;
      const float sc = score(image1, p.x, p.y, stats1[static_cast<size_t>(i)], image2, q.x, q.y,
                             stats2[static_cast<size_t>(j)]);
      if (!(sc > t)) continue;
      if (sc > best) {
        best = sc;
        bestIndex = j;
      }
      // The strict comparison keeps the earlier i on equal scores. If a point occurs twice in
      // list1, both copies score the same and only the first can end up as the partner.
      if (sc > best2[static_cast<size_t>(j)]) {
        best2[static_cast<size_t>(j)] = sc;
        partner2[static_cast<size_t>(j)] = i;
      }
    }
    partner1[static_cast<size_t>(i)] = bestIndex;
  }

  const long long W3 = image3.Width(), H3 = image3.Height(), margin = static_cast<long long>(s) + r;
  for (int i = 0; i < n1; ++i) {
    const int j = partner1[static_cast<size_t>(i)];
    // Both sides must have chosen each other; a point that loses its best partner does not fall
    // back to its second best.
    if (j < 0 || partner2[static_cast<size_t>(j)] != i) continue;
    const FeaturePoint& p = list1.At(i);
    const FeaturePoint& q = list2.At(j);
    int x3y3[2];
    geometry.TransferPoint(p.x, p.y, q.x, q.y, x3y3);
    const long long x3 = x3y3[0], y3 = x3y3[1];
    float best3 = -1.0f;
    int bx = 0, by = 0;
    // Keeps every candidate window inside image 3, so s3 needs no validity test. With r = 2, s = 3
    // and a width of 100, x3 may run from 5 to 94; the INT_MIN of a failed transfer is excluded
    // too.
    if (margin <= x3 && x3 < W3 - margin && margin <= y3 && y3 < H3 - margin) {
      for (int cx = static_cast<int>(x3) - s; cx <= static_cast<int>(x3) + s; ++cx)
        for (int cy = static_cast<int>(y3) - s; cy <= static_cast<int>(y3) + s; ++cy) {
          const Stats s2 = stats(image2, q.x, q.y), s3 = stats(image3, cx, cy);
          const float sc = score(image2, q.x, q.y, s2, image3, cx, cy, s3);
          if (sc > t && sc > best3) {
            best3 = sc;
            bx = cx;
            by = cy;
          }
        }
    }
    // True when the peak is off the rim of the search square. With s = 1 only the centre
    // qualifies, with s = 0 nothing does.
    const bool interior = bx - x3 > -s && bx - x3 < s && by - y3 > -s && by - y3 < s;
    if (best3 > 0.0f && (!interiorPeak || interior)) records.emplace_back(p.x, p.y, q.x, q.y, bx, by);
  }
  return records;
}

}  // namespace tessaly::reference
