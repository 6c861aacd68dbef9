#include "matching/EpipolarBandIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "matching/Matches.h"
#include "matching/PointOrder.h"

namespace tessaly {

EpipolarBandIndex::Strips EpipolarBandIndex::MakeStrips(const std::vector<FeaturePoint>& points,
                                                        const std::vector<int>& sorted, bool rows, int height) {
  Strips strips;
  strips.height = height;
  const size_t n = points.size();
  int shift = 0;
  while ((1 << shift) < height) ++shift;
  // Heights are powers of two: an arithmetic shift divides rounding toward minus infinity.
  auto stripOf = [&](int i) {
    const FeaturePoint& p = points[static_cast<size_t>(i)];
    return static_cast<long long>(rows ? p.y : p.x) >> shift;
  };
  long long lowest = LLONG_MAX, highest = LLONG_MIN;
  for (size_t i = 0; i < n; ++i) {
    lowest = std::min(lowest, stripOf(static_cast<int>(i)));
    highest = std::max(highest, stripOf(static_cast<int>(i)));
  }
  strips.first = lowest;
  const size_t count = static_cast<size_t>(highest - lowest + 1);
  strips.start.assign(count + 1, 0);
  for (size_t i = 0; i < n; ++i) ++strips.start[static_cast<size_t>(stripOf(static_cast<int>(i)) - lowest) + 1];
  for (size_t s = 0; s < count; ++s) strips.start[s + 1] += strips.start[s];
  // Distributing the points in (along, index) order keeps that order within each strip.
  strips.along.resize(n);
  strips.across.resize(n);
  strips.index.resize(n);
  std::vector<int> fill(strips.start.begin(), strips.start.end() - 1);
  for (const int i : sorted) {
    const FeaturePoint& p = points[static_cast<size_t>(i)];
    const size_t k = static_cast<size_t>(fill[static_cast<size_t>(stripOf(i) - lowest)]++);
    strips.along[k] = rows ? p.x : p.y;
    strips.across[k] = rows ? p.y : p.x;
    strips.index[k] = i;
  }
  return strips;
}

EpipolarBandIndex::EpipolarBandIndex(const FeaturePointList& points) : m_points(points.Points()) {
  if (m_points.empty()) return;
  m_minX = m_maxX = m_points[0].x;
  m_minY = m_maxY = m_points[0].y;
  for (const FeaturePoint& p : m_points) {
    m_minX = std::min<long long>(m_minX, p.x);
    m_maxX = std::max<long long>(m_maxX, p.x);
    m_minY = std::min<long long>(m_minY, p.y);
    m_maxY = std::max<long long>(m_maxY, p.y);
  }
  m_maxAbsX = static_cast<double>(std::max(std::llabs(m_minX), std::llabs(m_maxX)));
  m_maxAbsY = static_cast<double>(std::max(std::llabs(m_minY), std::llabs(m_maxY)));
  const double area = static_cast<double>(m_maxX - m_minX + 1) * static_cast<double>(m_maxY - m_minY + 1);
  m_density = static_cast<double>(m_points.size()) / area;
}

std::vector<EpipolarBandIndex::Strips> EpipolarBandIndex::MakeLevels(const std::vector<FeaturePoint>& points,
                                                                     bool rows, long long extent, double tallest) {
  // Strip heights 1, 2, 4, ... up to one strip over everything or twice the largest height a line
  // asks for (see Collect); heights that would make far more strips than points are left out.
  std::vector<Strips> levels;
  const long long limit = 4 * static_cast<long long>(points.size()) + 64;
  const std::vector<int> sorted = OrderAlong(points, rows);
  for (long long height = 1; height <= (1LL << 30); height *= 2) {
    if (extent / height + 2 <= limit) levels.push_back(MakeStrips(points, sorted, rows, static_cast<int>(height)));
    if (height >= extent || (static_cast<double>(height) >= tallest && !levels.empty())) break;
  }
  return levels;
}

const std::vector<EpipolarBandIndex::Strips>& EpipolarBandIndex::Levels(bool rows) const {
  const double tallest = 2.0 * std::sqrt(4.0 / m_density);
  if (rows) {
    std::call_once(m_rowsMade, [&] { m_rows = MakeLevels(m_points, true, m_maxY - m_minY + 1, tallest); });
    return m_rows;
  }
  std::call_once(m_columnsMade, [&] { m_columns = MakeLevels(m_points, false, m_maxX - m_minX + 1, tallest); });
  return m_columns;
}

void EpipolarBandIndex::CollectAll(const float line[3], float maxDistanceSq, std::vector<int>& out) const {
  for (size_t i = 0; i < m_points.size(); ++i) {
    if (Matches::PointLineDistanceSq(m_points[i].x, m_points[i].y, line) < maxDistanceSq) {
      out.push_back(static_cast<int>(i));
    }
  }
}

void EpipolarBandIndex::Walk(const Strips& strips, bool rows, const float line[3], float maxDistanceSq,
                             double reach, std::vector<int>& out) const {
  const double a = line[0], b = line[1], c = line[2];
  // The line as p * along + q * across + c = 0, with |q| >= |p| > or = 0.
  const double p = rows ? a : b, q = rows ? b : a;
  const double alongLow = static_cast<double>(rows ? m_minX : m_minY);
  const double alongHigh = static_cast<double>(rows ? m_maxX : m_maxY);
  const double maxAbsAlong = rows ? m_maxAbsX : m_maxAbsY, maxAbsAcross = rows ? m_maxAbsY : m_maxAbsX;
  const double height = strips.height;
  // Margin, in pixels, for the rounding of the bounds below: far wider than a few units in the last
  // place of their terms.
  const double terms = std::fabs(p) * (maxAbsAlong + height) + std::fabs(q) * (maxAbsAcross + height) +
                       std::fabs(c) + reach;
  const double acrossMargin = 1e-9 * terms / std::fabs(q) + 1.0;

  // Strips the band crosses over the points' extent along.
  double acrossLow = HUGE_VAL, acrossHigh = -HUGE_VAL;
  for (double along : {alongLow, alongHigh}) {
    for (double side : {-reach, reach}) {
      const double across = -(p * along + c + side) / q;
      acrossLow = std::min(acrossLow, across);
      acrossHigh = std::max(acrossHigh, across);
    }
  }
  const double stripCount = static_cast<double>(strips.start.size() - 1);
  const double firstStrip = std::max(std::floor((acrossLow - acrossMargin) / height) - static_cast<double>(strips.first), 0.0);
  const double lastStrip =
      std::min(std::floor((acrossHigh + acrossMargin) / height) - static_cast<double>(strips.first), stripCount - 1);
  if (!(firstStrip <= lastStrip)) return;

  const bool wholeStrips = p == 0.0;
  const double alongMargin = wholeStrips ? 0.0 : 1e-9 * terms / std::fabs(p) + 1.0;
  for (long long s = static_cast<long long>(firstStrip); s <= static_cast<long long>(lastStrip); ++s) {
    auto begin = strips.along.begin() + strips.start[static_cast<size_t>(s)];
    auto end = strips.along.begin() + strips.start[static_cast<size_t>(s) + 1];
    if (begin == end) continue;
    if (!wholeStrips) {
      // The stretch of this strip the band covers.
      const double across0 = static_cast<double>(strips.first + s) * height, across1 = across0 + height - 1;
      double low = HUGE_VAL, high = -HUGE_VAL;
      for (double across : {across0, across1}) {
        for (double side : {-reach, reach}) {
          const double along = -(q * across + c + side) / p;
          low = std::min(low, along);
          high = std::max(high, along);
        }
      }
      low -= alongMargin;
      high += alongMargin;
      begin = std::lower_bound(begin, end, low, [](int value, double bound) { return value < bound; });
      end = std::upper_bound(begin, end, high, [](double bound, int value) { return bound < value; });
    }
    for (auto it = begin; it != end; ++it) {
      const size_t k = static_cast<size_t>(it - strips.along.begin());
      const int x = rows ? strips.along[k] : strips.across[k];
      const int y = rows ? strips.across[k] : strips.along[k];
      // A looser test than the distance test: only points passing it can pass that one, which decides.
      if (!(std::fabs(a * x + b * y + c) < reach)) continue;
      if (Matches::PointLineDistanceSq(x, y, line) < maxDistanceSq) out.push_back(strips.index[k]);
    }
  }
}

void EpipolarBandIndex::Collect(const float line[3], float maxDistanceSq, std::vector<int>& out) const {
  out.clear();
  if (m_points.empty()) return;
  // The squared distance is never negative, and is infinite or undefined for every point when a
  // coefficient is not finite or a = b = 0: no point can pass then.
  if (!(maxDistanceSq > 0.0f)) return;
  const double a = line[0], b = line[1], c = line[2];
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;
  const double normSq = a * a + b * b;
  if (normSq == 0.0) return;
  const double norm = std::sqrt(normSq);
  const double e = maxDistanceSq;

  // A line far from every point: |a x + b y + c| >= |c| - reach for all points.
  const double spread = std::fabs(a) * m_maxAbsX + std::fabs(b) * m_maxAbsY;
  if (std::fabs(c) > spread) {
    const double nearest = (std::fabs(c) - spread) * (1.0 - 1e-9);
    if (nearest * nearest / normSq > e * (1.0 + 1e-6)) return;
  }

  // Half-width of the band in pixels: the distance bound plus far more than the rounding of the
  // distance test (a few units in the last place of the terms of a x + b y + c) can move a point.
  const double rounding = 1e-12 * (spread + std::fabs(c)) / norm;
  const double half = std::sqrt(e) * (1.0 + 1e-6) + rounding + 1e-6;
  const double extent = static_cast<double>(std::max(m_maxX - m_minX, m_maxY - m_minY) + 1);
  const bool rows = std::fabs(b) >= std::fabs(a);
  const std::vector<Strips>& levels = Levels(rows);
  if (!std::isfinite(half) || half > 0.25 * extent || levels.empty()) {
    CollectAll(line, maxDistanceSq, out);
    return;
  }

  // Strip height: a steeper line crosses more strips, each for a shorter stretch; about
  // sqrt(4 slope / density) balances the strips visited against the points tested.
  const double slope = rows ? std::fabs(a) / std::fabs(b) : std::fabs(b) / std::fabs(a);
  const double wanted = std::sqrt(4.0 * slope / m_density);
  size_t level = 0;
  while (level + 1 < levels.size() && levels[level + 1].height <= wanted) ++level;
  Walk(levels[level], rows, line, maxDistanceSq, half * norm, out);
  std::sort(out.begin(), out.end());
}

}  // namespace tessaly
