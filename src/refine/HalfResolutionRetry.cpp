#include "refine/HalfResolutionRetry.h"

#include <cmath>

namespace tessaly {

namespace {

// Where the full-resolution try must end, at most, from the half-resolution position (pixels).
constexpr double kAgreement = 0.5;

}  // namespace

HalfResolutionRetry::HalfResolutionRetry(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method)
    : m_window(image1, x, y, radius, method, 2) {}

std::optional<WindowPlacement> HalfResolutionRetry::Locate(const GrayImage& image, int x, int y,
                                                           const WindowTemplate& full) const {
  const std::optional<WindowPlacement> found = m_window.Locate(image, x, y);
  if (!found || !full.Valid()) return found;
  // A window found farther than the full resolution reaches must fit x1's better than the record's own.
  const double atRecord = full.CorrelationAt(image, x, y);
  auto better = [&](const WindowPlacement& p) { return full.CorrelationAt(image, x + p.dx, y + p.dy) > atRecord; };
  // Full resolution once more, from the whole pixel nearest the half-resolution position.
  const int startX = x + static_cast<int>(std::lround(found->dx)), startY = y + static_cast<int>(std::lround(found->dy));
  const std::optional<WindowPlacement> fine = full.Locate(image, startX, startY);
  if (!fine) return better(*found) ? found : std::nullopt;
  WindowPlacement refined = *fine;
  refined.dx += startX - x;
  refined.dy += startY - y;
  const bool near = std::abs(refined.dx) <= m_window.Reach() && std::abs(refined.dy) <= m_window.Reach();
  const bool agrees =
      std::abs(refined.dx - found->dx) <= kAgreement && std::abs(refined.dy - found->dy) <= kAgreement;
  const WindowPlacement& chosen = agrees && near ? refined : *found;
  return better(chosen) ? std::optional<WindowPlacement>(chosen) : std::nullopt;
}

}  // namespace tessaly
