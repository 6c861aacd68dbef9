/*
 * Checks that an index over a point list returns the same points near a line as testing each point
 * in turn. Both sides are compared as whole index lists, so order and duplicates count as well.
 * One test draws lines through varied point sets, including degenerate lines and bounds; another
 * puts lines just outside the points' extent, where rounding decides the answer. The per-point
 * distance function defines the expected result throughout, so the index has to reproduce its
 * rounding, not the exact geometry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "matching/EpipolarBandIndex.h"
#include "matching/Matches.h"

namespace tessaly {
namespace {

// Gives the expected indices in ascending order. The strict < leaves out a point exactly on the
// bound, and a bound that is 0, negative or not a number selects nothing.
std::vector<int> EveryPointTested(const FeaturePointList& points, const float line[3], float e) {
  std::vector<int> out;
  for (int j = 0; j < points.Count(); ++j) {
    if (Matches::PointLineDistanceSq(points.At(j).x, points.At(j).y, line) < e) out.push_back(j);
  }
  return out;
}

TEST(EpipolarBandIndex, FindsExactlyThePointsEveryPointTestFinds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float distances[] = {1.0f, 4.0f, 0.25f, 2.0f, 30.0f, 1e-6f, 0.0f, -1.0f, 1e5f, 1e30f, inf, nan};
  struct PointSet {
    int width, height, count, originX, originY;
  };
  // Dense and sparse sets, a set on an integer lattice (points exactly on many lines), negative and
  // very large coordinates.
  const PointSet sets[] = {{640, 480, 3000, 0, 0}, {64, 48, 2000, 0, 0}, {4000, 3000, 500, 0, 0},
                           {300, 200, 1500, -150, -100}, {2000, 10, 800, 0, 0}, {200, 200, 400, 1 << 29, -(1 << 29)}};
  // The last set lies around 2^29, where neighbouring floats are 32 or 64 apart. The line's
  // constant term is rounded much more coarsely there than the spacing of the points.
  for (const PointSet& set : sets) {
    FeaturePointList points;
    std::uniform_int_distribution<int> px(0, set.width - 1), py(0, set.height - 1), pick(0, 9);
    for (int k = 0; k < set.count; ++k) {
      if (k > 0 && pick(random) == 0) {
        points.Append(points.At(k - 1));  // duplicates
      } else {
        points.Append(set.originX + px(random), set.originY + py(random));
      }
    }
    const EpipolarBandIndex index(points);
    std::vector<int> found;
    for (int trial = 0; trial < 300; ++trial) {
      // A line through a random point of the set at a random angle, scaled, or one of the awkward ones.
      const FeaturePoint& through = points.At(std::uniform_int_distribution<int>(0, set.count - 1)(random));
      const double angle = 3.14159265 * unit(random);
      // Scaling a line leaves it geometrically the same but changes how its coefficients round, so
      // factors from 1e-6 to 1e6 are tried.
      const double scale = std::pow(10.0, 6.0 * unit(random));
      float line[3] = {static_cast<float>(std::cos(angle) * scale), static_cast<float>(std::sin(angle) * scale), 0};
      switch (trial % 10) {
        case 0: line[0] = 0.0f; break;                    // exact rows
        case 1: line[1] = 0.0f; break;                    // exact columns
        // The squares of these coefficients are near 1e-60 and would become 0 in single precision.
        case 2: line[0] = 1e-30f * unit(random); line[1] = 1e-30f; break;  // tiny a, b
        case 3: line[0] = 3.0f; line[1] = 4.0f; break;    // integer slopes on the lattice
        default: break;
      }
      // The constant is computed in double and rounded to float once. The added offset is in the
      // line's own units: its shift in pixels is the offset divided by the length of (a, b).
      line[2] = static_cast<float>(-(double(line[0]) * through.x + double(line[1]) * through.y) +
                                   (trial % 10 == 4 ? 1e3 * unit(random) : 0.5 * unit(random)));
      // An integer constant puts lattice points exactly on a bound: where 3x + 4y + c is 10, the
      // squared distance is 100 / 25 = 4, which e = 4 must exclude.
      if (trial % 10 == 3) line[2] = std::round(line[2]);
      // These overrides come after line[2] is computed, so each spoils only the coefficients it
      // names.
      if (trial == 5) line[0] = nan;
      if (trial == 15) line[2] = inf;
      if (trial == 25) line[0] = line[1] = 0.0f;
      if (trial == 35) line[2] = 1e30f;
      const float e = distances[static_cast<size_t>(trial) % (sizeof distances / sizeof distances[0])];
      index.Collect(line, e, found);
      ASSERT_EQ(found, EveryPointTested(points, line, e))
          << "line " << line[0] << " " << line[1] << " " << line[2] << " e " << e << " set " << set.count;
    }
  }
}

TEST(EpipolarBandIndex, LinesJustPastTheOutermostPointWithTheDistanceBoundOnIt) {
  // Lines that miss the points' extent, where the index may answer without a walk: the bound is the
  // nearest point's own squared distance (which it must not pass) or the next float above (which it must).
  std::mt19937 random(19);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The largest extent still fits an int, but differences between two such coordinates reach
  // 4000000000 and do not.
  for (const long long extent : {1000LL, 100000LL, 2000000000LL}) {
    for (int set = 0; set < 20; ++set) {
      std::uniform_int_distribution<long long> coordinate(-extent, extent);
      // Four consecutive sets visit all four corners: set 0 gives (-1, 1), set 1 (1, 1), set 2
      // (-1, -1) and set 3 (1, -1).
      const int sx = set % 2 ? 1 : -1, sy = set % 4 < 2 ? 1 : -1;
      FeaturePointList points;
      points.Append(static_cast<int>(sx * extent), static_cast<int>(sy * extent));  // the outermost corner
      points.Append(static_cast<int>(-sx * extent), static_cast<int>(sy * (extent - 1)));
      for (int k = 0; k < 40; ++k) {
        points.Append(static_cast<int>(coordinate(random)), static_cast<int>(coordinate(random)));
      }
      const EpipolarBandIndex index(points);
      std::vector<int> found;
      for (int trial = 0; trial < 60; ++trial) {
        const double angle = 1.5707963 * unit(random), scale = std::pow(10.0, 40.0 * unit(random) - 20.0);
        // The coefficients take the signs of the corner, so a * x + b * y is largest there among
        // all the points. Subtracting the gap below puts the line beyond the corner, outside the
        // whole set.
        float line[3] = {static_cast<float>(sx * std::cos(angle) * scale),
                         static_cast<float>(sy * std::sin(angle) * scale), 0};
        const FeaturePoint& corner = points.At(0);
        const double gap = std::pow(10.0, 13.0 * unit(random) - 12.0) * std::hypot(line[0], line[1]);
        line[2] = static_cast<float>(-(double(line[0]) * corner.x + double(line[1]) * corner.y) - gap);
        // The smallest distance is measured, not derived from the gap: a gap of 1e-12 pixels can
        // vanish when line[2] is rounded to float.
        float nearest = std::numeric_limits<float>::infinity();
        for (const FeaturePoint& p : points) nearest = std::min(nearest, Matches::PointLineDistanceSq(p.x, p.y, line));
        for (const float e : {nearest, std::nextafter(nearest, std::numeric_limits<float>::infinity())}) {
          index.Collect(line, e, found);
          ASSERT_EQ(found, EveryPointTested(points, line, e))
              << line[0] << " " << line[1] << " " << line[2] << " e " << e;
        }
      }
    }
  }
}

TEST(EpipolarBandIndex, EmptyListFindsNothing) {
  // The braces matter: with parentheses this line would declare a function.
  const EpipolarBandIndex index{FeaturePointList()};
  const float line[3] = {0, 1, -5};
  // The list starts with a stale entry to show that Collect clears its output even when it has no
  // points to look at.
  std::vector<int> found = {3};
  index.Collect(line, 1e30f, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace tessaly
