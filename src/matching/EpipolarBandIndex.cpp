#include "matching/EpipolarBandIndex.h"

#include <algorithm>
#include <cmath>

#include "matching/Matches.h"

namespace tessaly {

EpipolarBandIndex::EpipolarBandIndex(const FeaturePointList& points) : m_points(points.Points()) {
  if (m_points.empty()) return;
  long long minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
  for (const FeaturePoint& p : m_points) {
    minX = std::min<long long>(minX, p.x);
    maxX = std::max<long long>(maxX, p.x);
    minY = std::min<long long>(minY, p.y);
    maxY = std::max<long long>(maxY, p.y);
  }
  m_maxAbsX = static_cast<double>(std::max(std::llabs(minX), std::llabs(maxX)));
  m_maxAbsY = static_cast<double>(std::max(std::llabs(minY), std::llabs(maxY)));
  m_originX = minX;
  m_originY = minY;
  const long long extentX = maxX - minX + 1, extentY = maxY - minY + 1;
  const long long count = static_cast<long long>(m_points.size());

  // About one point per cell, and never many more cells than points.
  const double perPoint = static_cast<double>(extentX) * static_cast<double>(extentY) / static_cast<double>(count);
  long long cell = std::clamp<long long>(std::llround(std::sqrt(perPoint)), 1, 1 << 30);
  auto cells = [&](long long side) { return ((extentX + side - 1) / side) * ((extentY + side - 1) / side); };
  while (cell < (1 << 30) && cells(cell) > 4 * count + 64) cell *= 2;
  m_cell = static_cast<int>(cell);
  m_columns = (extentX + cell - 1) / cell;
  m_rows = (extentY + cell - 1) / cell;

  const size_t cellCount = static_cast<size_t>(m_columns * m_rows);
  m_cellStart.assign(cellCount + 1, 0);
  std::vector<int> cellOf(m_points.size());
  for (size_t i = 0; i < m_points.size(); ++i) {
    const long long column = (m_points[i].x - m_originX) / cell, row = (m_points[i].y - m_originY) / cell;
    cellOf[i] = static_cast<int>(row * m_columns + column);
    ++m_cellStart[static_cast<size_t>(cellOf[i]) + 1];
  }
  for (size_t c = 0; c < cellCount; ++c) m_cellStart[c + 1] += m_cellStart[c];
  m_cellPoints.resize(m_points.size());
  std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
  for (size_t i = 0; i < m_points.size(); ++i) {
    m_cellPoints[static_cast<size_t>(fill[static_cast<size_t>(cellOf[i])]++)] = static_cast<int>(i);
  }
}

void EpipolarBandIndex::CollectAll(const float line[3], float maxDistanceSq, std::vector<int>& out) const {
  for (size_t i = 0; i < m_points.size(); ++i) {
    if (Matches::PointLineDistanceSq(m_points[i].x, m_points[i].y, line) < maxDistanceSq) {
      out.push_back(static_cast<int>(i));
    }
  }
}

void EpipolarBandIndex::TestCell(long long cell, const float line[3], float maxDistanceSq,
                                 std::vector<int>& out) const {
  const int end = m_cellStart[static_cast<size_t>(cell) + 1];
  for (int k = m_cellStart[static_cast<size_t>(cell)]; k < end; ++k) {
    const FeaturePoint& p = m_points[static_cast<size_t>(m_cellPoints[static_cast<size_t>(k)])];
    if (Matches::PointLineDistanceSq(p.x, p.y, line) < maxDistanceSq) out.push_back(m_cellPoints[static_cast<size_t>(k)]);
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
  const double reach = std::fabs(a) * m_maxAbsX + std::fabs(b) * m_maxAbsY;
  if (std::fabs(c) > reach) {
    const double nearest = (std::fabs(c) - reach) * (1.0 - 1e-9);
    if (nearest * nearest / normSq > e * (1.0 + 1e-6)) return;
  }

  // Half-width of the band in pixels: the distance bound plus far more than the rounding of the
  // distance test (a few units in the last place of the terms of a x + b y + c) can move a point.
  const double rounding = 1e-12 * (reach + std::fabs(c) + (std::fabs(a) + std::fabs(b)) * m_cell) / norm;
  const double half = std::sqrt(e) * (1.0 + 1e-6) + rounding + 1e-6;
  const double extent = static_cast<double>(std::max(m_columns, m_rows)) * m_cell;
  if (!std::isfinite(half) || half > 0.25 * extent) {
    CollectAll(line, maxDistanceSq, out);
    return;
  }

  // Walk along the axis the line runs closer to; for each stripe of cells, visit the cells across it
  // that the band can reach.
  const bool alongX = std::fabs(b) >= std::fabs(a);
  const double across = alongX ? b : a, along = alongX ? a : b;
  const long long stripes = alongX ? m_columns : m_rows, span = alongX ? m_rows : m_columns;
  const long long stripeOrigin = alongX ? m_originX : m_originY, spanOrigin = alongX ? m_originY : m_originX;
  const double reachAcross = half * norm / std::fabs(across) + 1.0;
  for (long long stripe = 0; stripe < stripes; ++stripe) {
    const double lo = static_cast<double>(stripeOrigin + stripe * m_cell);
    const double hi = lo + (m_cell - 1);
    const double at0 = -(along * lo + c) / across, at1 = -(along * hi + c) / across;
    const double from = std::min(at0, at1) - reachAcross, to = std::max(at0, at1) + reachAcross;
    const double first = std::floor((from - static_cast<double>(spanOrigin)) / m_cell);
    const double last = std::floor((to - static_cast<double>(spanOrigin)) / m_cell);
    if (last < 0.0 || first >= static_cast<double>(span)) continue;
    const long long begin = first < 0.0 ? 0 : static_cast<long long>(first);
    const long long end = last >= static_cast<double>(span) ? span - 1 : static_cast<long long>(last);
    for (long long k = begin; k <= end; ++k) {
      TestCell(alongX ? k * m_columns + stripe : stripe * m_columns + k, line, maxDistanceSq, out);
    }
  }
  std::sort(out.begin(), out.end());
}

}  // namespace tessaly
