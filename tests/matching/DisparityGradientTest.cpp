/*
 * Tests the filter that drops matches whose disparity agrees with too few of their nearest
 * neighbours, and the pieces it rests on: the gradient, the consistency test and the neighbour
 * search. Small sets worked out by hand fix the rules for ties, limits and skipped passes. Random
 * sets then go through both the filter and a plain reference, which must keep the same records in
 * the same order. The neighbour index is also checked by itself, against a sorted scan of all
 * positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "matching/DisparityGradient.h"
#include "matching/Matches.h"
#include "matching/NearestRecordIndex.h"
#include "matching/reference/DisparityGradientReference.h"

namespace tessaly {
namespace {

Matches WithRecords(const std::vector<Match>& records) {
  Matches matches;
  for (const Match& m : records) matches.Append(m);
  return matches;
}

// The filter changes its Matches object in place, so each call builds a new one and the caller can
// pass the same records to the reference.
std::vector<Match> Filtered(const std::vector<Match>& records, int k, int c, float g) {
  Matches matches = WithRecords(records);
  matches.RemoveInconsistentMatches(k, c, g);
  return matches.Records();
}

// A, B and C share the disparity (10, 0) between images 1 and 2 while D has (30, 0). From image 2
// to 3 all four move by (10, 0), so D stands out in the first pass only.
const Match A(0, 0, 10, 0, 20, 0), B(10, 0, 20, 0, 30, 0), C(0, 10, 10, 10, 20, 10), D(10, 10, 40, 10, 50, 10);

TEST(DisparityGradient, ValuesOfTheThreeRecordExample) {
  // From a to c the image-1 distance is 5 and the disparities (10, 0) and (15, 0) differ by 5,
  // hence the gradient 5 / 5 = 1.
  const Match a(0, 0, 10, 0, 20, 0), b(3, 4, 13, 4, 23, 4), c(3, 4, 18, 4, 33, 4);
  EXPECT_EQ(DisparityGradient(a, b, 0, 1), 0.0);
  EXPECT_EQ(DisparityGradient(a, c, 0, 1), 1.0);
  EXPECT_TRUE(std::isinf(DisparityGradient(b, c, 0, 1)));  // same image-1 position, other disparity
  EXPECT_TRUE(std::isnan(DisparityGradient(b, b, 0, 1)));  // 0 / 0
  EXPECT_TRUE(DisparityConsistent(a, c, 0, 1, 1.0f));     // equal to the threshold
  EXPECT_FALSE(DisparityConsistent(a, c, 0, 1, 0.99f));
  EXPECT_FALSE(DisparityConsistent(b, c, 0, 1, 1e30f));
  // A repeated record has to agree with its copy even at threshold 0, although the gradient is not
  // a number and would fail a plain comparison.
  EXPECT_TRUE(DisparityConsistent(b, b, 0, 1, 0.0f));
  EXPECT_EQ(NeighborDistanceSq(a, b, 0), 25);
  EXPECT_EQ(NeighborDistanceSq(a, c, 1), 80);  // (10, 0) to (18, 4)
  EXPECT_GE(NeighborDistanceSq(a, Match(1000, 0, 0, 0, 0, 0), 0), kNeighborDistanceLimit);
}

TEST(RemoveInconsistentMatches, FourRecordExample) {
  // Pass 1-2: counts 2, 1, 1, 0 (every pair with D has gradient 2); c = 1 removes D only, and pass 2-3
  // (all disparities (10, 0)) removes nothing. c = 2 removes B, C and D; pass 2-3 is skipped.
  const struct { int c; std::vector<Match> kept; } cases[] = {{1, {A, B, C}}, {2, {A}}};
  // With k = 2 the neighbours of B are A and D, both 10 away; A agrees and D does not, so B counts
  // 1. D has B and C, whose disparities differ from its own by 20 over a distance of 10, so it
  // counts 0.
  for (const auto& c : cases) {
    EXPECT_EQ(Filtered({A, B, C, D}, 2, c.c, 1.0f), c.kept) << c.c;
    EXPECT_EQ(reference::RemoveInconsistentMatches({A, B, C, D}, 2, c.c, 1.0f), c.kept) << c.c;
  }
}

TEST(RemoveInconsistentMatches, CountsAndSizesThatSkipOrEmpty) {
  // This record falls in the second pass. In image 1 it is about 707 pixels from A, and the
  // disparity difference of 390 gives a gradient near 0.55, which passes. In image 2 even B, the
  // nearest, is 880 * 880 + 500 * 500 = 1024400 away squared, past the limit.
  const Match far(500, 500, 900, 500, 1300, 500);
  const struct { std::vector<Match> records; int k, c; std::vector<Match> kept; } cases[] = {
      {{A, B, D}, 3, 4, {A, B, D}},           // n <= k: nothing happens
      {{A, B, C, D}, 3, 4, {}},               // n > k and c > k: every record goes in the first pass
      {{A, B, C, D}, 3, 0, {A, B, C, D}},     // c = 0 removes nothing
      {{A, B, C, D}, 0, 5, {A, B, C, D}},     // k < 1: the set is left as it is
      {{A, B, C, D}, -2, 1, {A, B, C, D}},
      {{}, 3, 2, {}},
      // A record with no other within 1000 pixels has no neighbour to count: removed for c >= 1.
      {{A, B, C, far}, 2, 1, {A, B, C}},
      {{A, B, C, far}, 2, 0, {A, B, C, far}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Filtered(c.records, c.k, c.c, 1.0f), c.kept) << c.k << " " << c.c << " " << c.records.size();
    EXPECT_EQ(reference::RemoveInconsistentMatches(c.records, c.k, c.c, 1.0f), c.kept);
  }
}

TEST(RemoveInconsistentMatches, SecondPassUsesImageTwoNeighboursOfTheSurvivors) {
  // Consistent for images 1 and 2 (all disparities (10, 0)), but E moves differently into image 3.
  const Match a(0, 0, 10, 0, 20, 0), b(10, 0, 20, 0, 30, 0), c(0, 10, 10, 10, 20, 10),
      e(10, 10, 20, 10, 60, 10);
  // In image 2 the neighbours of e are b and c, 10 away. It moves on by (40, 0) against their (10,
  // 0), so both gradients are 30 / 10 = 3 and e counts 0, while b and c still agree with a.
  EXPECT_EQ(Filtered({a, b, c, e}, 2, 1, 1.0f), (std::vector<Match>{a, b, c}));
}

TEST(NearestRecordIndex, FirstInOrderOfDistanceThenIndex) {
  // A lattice with repeated positions: many equal distances.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> coordinate(0, 12);
  std::vector<std::pair<int, int>> positions;
  for (int k = 0; k < 400; ++k) positions.emplace_back(coordinate(random) * 3, coordinate(random) * 4);
  // No other record is within 1000 pixels of this one, so its query must return one neighbour even
  // when 30 are asked for.
  positions.emplace_back(5000, 5000);
  const NearestRecordIndex index(positions);
  std::vector<NearestRecordIndex::Neighbor> found;
  for (int s = 0; s < index.SiteCount(); ++s) {
    // The query position is that of the site's first record. The scan does not skip that record,
    // so the index has to return it too, at distance 0.
    const auto& at = positions[static_cast<size_t>(*index.SiteRecordsBegin(s))];
    std::vector<NearestRecordIndex::Neighbor> all;
    for (int j = 0; j < static_cast<int>(positions.size()); ++j) {
      const long long dx = positions[static_cast<size_t>(j)].first - at.first;
      const long long dy = positions[static_cast<size_t>(j)].second - at.second;
      if (dx * dx + dy * dy < 1000000) all.push_back({dx * dx + dy * dy, j});
    }
    std::sort(all.begin(), all.end());
    for (int count : {1, 4, 30}) {
      index.Nearest(s, count, 1000000, found);
      const std::vector<NearestRecordIndex::Neighbor> expected(
          all.begin(), all.begin() + std::min<long>(count, static_cast<long>(all.size())));
      ASSERT_EQ(found.size(), expected.size());
      for (size_t k = 0; k < found.size(); ++k) {
        ASSERT_EQ(found[k].index, expected[k].index) << s << " " << count << " " << k;
        ASSERT_EQ(found[k].distanceSq, expected[k].distanceSq);
      }
    }
  }
}

// Random sets with many ties: positions on coarse lattices, repeated records, neighbours at the
// 1000-pixel limit, coordinates far out.
std::vector<Match> RandomRecords(std::mt19937& random, int n, int spread, int lattice) {
  std::uniform_int_distribution<int> coordinate(0, spread / lattice), jitter(-2, 2), pick(0, 14);
  std::vector<Match> records;
  for (int k = 0; k < n; ++k) {
    if (k > 0 && pick(random) == 0) {
      records.push_back(records[std::uniform_int_distribution<size_t>(0, records.size() - 1)(random)]);
      continue;
    }
    const int x = coordinate(random) * lattice, y = coordinate(random) * lattice;
    // Three times in fifteen dx spreads over 0 to 20 in steps of 5. Otherwise jitter / 2 truncates
    // to -1, 0 or 1 and dx stays within 9 to 11, so most neighbours agree.
    const int dx = 10 + (pick(random) < 3 ? jitter(random) * 5 : jitter(random) / 2);
    const int x2 = x + dx, y2 = y + jitter(random) / 2;
    const int x3 = x2 + dx + (pick(random) < 2 ? jitter(random) * 4 : 0), y3 = y2;
    records.emplace_back(x, y, x2, y2, x3, y3);
  }
  if (n > 2) {
    records[1] = Match(records[0].x[0] + 999, records[0].y[0], 0, 0, 0, 0);  // just inside the limit
    records[2] = Match(records[0].x[0], records[0].y[0] + 1000, 5, 5, 5, 5);  // just outside
    // Its x differs by 4000000000 between images 1 and 2, more than a 32-bit int holds, so
    // disparities need a wider type.
    records.emplace_back(-2000000000, 2000000000, 2000000000, -2000000000, 0, 0);
  }
  return records;
}

TEST(RemoveInconsistentMatches, SameRecordsAsThePlainScan) {
  const float thresholds[] = {1.0f, 0.0f, 0.5f, 2.0f, 0.2f};
  size_t removed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    std::mt19937 random(500 + static_cast<unsigned>(trial));
    const int n = trial % 5 == 0 ? 3000 : 600;
    const int spread = trial % 4 == 0 ? 3000 : 120;
    // This gives spacings of 1, 3 and 5. At spread 120 and spacing 5 there are only 25 * 25 = 625
    // positions for 600 drawn records, so distances often tie.
    const int lattice = 1 + trial % 3 * 2;
    const std::vector<Match> records = RandomRecords(random, n, spread, lattice);
    // c ranges from 0, which removes nothing, to k + 1, which no count can reach: trial 14 has k =
    // 3 and c = 4.
    const int k = 1 + trial % 6, c = trial % (k + 2);
    const float g = thresholds[static_cast<size_t>(trial) % 5];
    const std::vector<Match> expected = reference::RemoveInconsistentMatches(records, k, c, g);
    ASSERT_EQ(Filtered(records, k, c, g), expected) << "trial " << trial << " k " << k << " c " << c;
    removed += records.size() - expected.size();
  }
  EXPECT_GT(removed, 1000u);
}

}  // namespace
}  // namespace tessaly
