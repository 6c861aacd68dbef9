#include "refine/HalfResolutionRetry.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// Half-resolution pixels of a patch on each side of its centre: room for the window, the alignment's
// reach of two pixels and a sheared affine window's corners.
int PatchHalf(int radius) { return 2 * radius + 4; }

// Where the full-resolution try must end, at most, from the half-resolution position (pixels).
constexpr double kAgreement = 0.5;
// The farthest a window may lie from the record's pixel, in x and in y: twice the full resolution's
// reach (pixels).
constexpr double kMaxMove = 4.0;

bool Near(const WindowPlacement& placement) {
  return std::abs(placement.dx) <= kMaxMove && std::abs(placement.dy) <= kMaxMove;
}

}  // namespace

HalfResolutionPatch AverageAround(const GrayImage& image, int x, int y, int half) {
  HalfResolutionPatch patch;
  // The block holding x spans x - 1 and x; the patch keeps the whole blocks inside the image.
  if (x < 1 || y < 1 || x >= image.Width() || y >= image.Height()) return patch;
  const int left = std::min(half, (x - 1) / 2), right = std::min(half, (image.Width() - 1 - x) / 2);
  const int top = std::min(half, (y - 1) / 2), bottom = std::min(half, (image.Height() - 1 - y) / 2);
  patch.image = GrayImage(left + right + 1, top + bottom + 1);
  patch.x = left;
  patch.y = top;
  for (int j = 0; j < patch.image.Height(); ++j) {
    const int row = y + 2 * (j - top) - 1;
    const std::uint8_t* upper = image.Row(row);
    const std::uint8_t* lower = image.Row(row + 1);
    std::uint8_t* out = patch.image.Row(j);
    for (int i = 0; i < patch.image.Width(); ++i) {
      const int column = x + 2 * (i - left) - 1;
      out[i] = static_cast<std::uint8_t>(
          (upper[column] + upper[column + 1] + lower[column] + lower[column + 1] + 2) / 4);
    }
  }
  return patch;
}

HalfResolutionRetry::HalfResolutionRetry(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method)
    : m_radius(radius), m_method(method), m_patch1(AverageAround(image1, x, y, PatchHalf(radius))) {
  if (m_patch1.image.Empty()) return;
  m_template.emplace(m_patch1.image, m_patch1.x, m_patch1.y, radius, method);
  m_climb.emplace(m_patch1.image, m_patch1.x, m_patch1.y, radius, AlignmentMethod::Parabola);
}

std::optional<WindowPlacement> HalfResolutionRetry::Locate(const GrayImage& image, int x, int y,
                                                           const WindowTemplate& full) const {
  if (!Valid()) return std::nullopt;
  const HalfResolutionPatch patch = AverageAround(image, x, y, PatchHalf(m_radius));
  if (patch.image.Empty()) return std::nullopt;
  // An alignment's first step from more than about a pixel away is too long; the climb starts it nearer.
  const std::optional<WindowPlacement> peak = m_climb->Locate(patch.image, patch.x, patch.y);
  if (!peak) return std::nullopt;
  const int fromX = patch.x + static_cast<int>(std::lround(peak->dx));
  const int fromY = patch.y + static_cast<int>(std::lround(peak->dy));
  std::optional<WindowPlacement> half = m_template->Locate(patch.image, fromX, fromY);
  if (!half) return std::nullopt;
  half->dx += fromX - patch.x;
  half->dy += fromY - patch.y;
  // The template's centre stands for x1 - 1/2 at full resolution: x1 itself is a quarter of a
  // half-resolution pixel from it, right and down.
  const SubpixelOffset atX1 = half->Carry(SubpixelOffset{0.25, 0.25});
  WindowPlacement found = *half;
  found.dx = 2 * atX1.dx - 0.5;
  found.dy = 2 * atX1.dy - 0.5;
  if (!Near(found)) return std::nullopt;
  if (!full.Valid()) return found;
  // A window found farther than the full resolution reaches must fit x1's better than the record's own.
  const double atRecord = full.CorrelationAt(image, x, y);
  auto better = [&](const WindowPlacement& p) { return full.CorrelationAt(image, x + p.dx, y + p.dy) > atRecord; };
  // Full resolution once more, from the whole pixel nearest the half-resolution position.
  const int startX = x + static_cast<int>(std::lround(found.dx)), startY = y + static_cast<int>(std::lround(found.dy));
  const std::optional<WindowPlacement> fine = full.Locate(image, startX, startY);
  if (!fine) return better(found) ? std::optional<WindowPlacement>(found) : std::nullopt;
  WindowPlacement refined = *fine;
  refined.dx += startX - x;
  refined.dy += startY - y;
  const bool agrees = std::abs(refined.dx - found.dx) <= kAgreement && std::abs(refined.dy - found.dy) <= kAgreement;
  const WindowPlacement& chosen = agrees && Near(refined) ? refined : found;
  return better(chosen) ? std::optional<WindowPlacement>(chosen) : std::nullopt;
}

}  // namespace tessaly
