#include "refine/HalfResolutionRetry.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tessaly {

namespace {

// Half-resolution pixels of a patch on each side of its centre. Image 1: the window with one pixel
// more for the gradients. Images 2 and 3: room for the climb's two pixels, the alignment's reach of two
// more and a sheared affine window's corners.
int TemplateHalf(int radius) { return radius + 1; }
int SearchHalf(int radius) { return 2 * radius + 4; }

constexpr int kMaxClimb = 2;  // whole-pixel moves of the correlation climb

// Where the full-resolution try must end, at most, from the half-resolution position (pixels).
constexpr double kAgreement = 0.5;
// The farthest a window may lie from the record's pixel, in x and in y: twice the full resolution's
// reach (pixels).
constexpr double kMaxMove = 4.0;

// The whole pixel where the template's correlation peaks, climbing from (x, y): none where it still
// rises after kMaxClimb moves.
std::optional<std::pair<int, int>> Climb(const WindowTemplate& window, const GrayImage& image, int x, int y) {
  constexpr int kSide = 2 * kMaxClimb + 3;
  double scores[kSide][kSide];
  bool known[kSide][kSide] = {};
  auto score = [&](int i, int j) {  // i, j from the start
    double& s = scores[j + kMaxClimb + 1][i + kMaxClimb + 1];
    bool& k = known[j + kMaxClimb + 1][i + kMaxClimb + 1];
    if (!k) s = window.CorrelationAt(image, x + i, y + j), k = true;
    return s;
  };
  int ci = 0, cj = 0;
  for (int climb = 0;; ++climb) {
    int bi = ci, bj = cj;
    for (int j = cj - 1; j <= cj + 1; ++j) {
      for (int i = ci - 1; i <= ci + 1; ++i) {
        if (score(i, j) > score(bi, bj)) bi = i, bj = j;
      }
    }
    if (bi == ci && bj == cj) return std::pair{x + ci, y + cj};
    if (climb == kMaxClimb) return std::nullopt;
    ci = bi;
    cj = bj;
  }
}

bool Near(const WindowPlacement& placement) {
  return std::abs(placement.dx) <= kMaxMove && std::abs(placement.dy) <= kMaxMove;
}

}  // namespace

HalfResolutionPatch AverageAround(const GrayImage& image, int x, int y, int half) {
  HalfResolutionPatch patch;
  // The block holding x spans x - 1 and x; the patch keeps the whole blocks inside the image.
  if (x < 1 || y < 1 || x >= image.Width() || y >= image.Height() || half < 0) return patch;
  const int left = std::min(half, (x - 1) / 2), right = std::min(half, (image.Width() - 1 - x) / 2);
  const int top = std::min(half, (y - 1) / 2), bottom = std::min(half, (image.Height() - 1 - y) / 2);
  patch.image = GrayImage(left + right + 1, top + bottom + 1);
  patch.x = left;
  patch.y = top;
  const int width = patch.image.Width();
  const int first = x - 2 * left - 1;  // the first column of the first block
  // Each pair of rows summed first, then each pair of columns: two loops the compiler runs on vectors.
  std::vector<std::uint16_t> rows(2 * static_cast<size_t>(width));
  for (int j = 0; j < patch.image.Height(); ++j) {
    const int row = y + 2 * (j - top) - 1;
    const std::uint8_t* upper = image.Row(row) + first;
    const std::uint8_t* lower = image.Row(row + 1) + first;
    for (int c = 0; c < 2 * width; ++c) rows[c] = static_cast<std::uint16_t>(upper[c] + lower[c]);
    std::uint8_t* out = patch.image.Row(j);
    for (int i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>((rows[2 * i] + rows[2 * i + 1] + 2) >> 2);
  }
  return patch;
}

HalfResolutionRetry::HalfResolutionRetry(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method)
    : m_radius(radius), m_method(method) {
  // The half-resolution window, with its extra pixel, spans that many pixels beside x1's block.
  const long long reach = 2LL * TemplateHalf(radius);
  if (radius < 1 || x - 1 - reach < 0 || y - 1 - reach < 0 || x + reach >= image1.Width() ||
      y + reach >= image1.Height()) {
    return;
  }
  m_patch1 = AverageAround(image1, x, y, TemplateHalf(radius));
  m_template.emplace(m_patch1.image, m_patch1.x, m_patch1.y, radius, method);
}

std::optional<WindowPlacement> HalfResolutionRetry::Locate(const GrayImage& image, int x, int y,
                                                           const WindowTemplate& full) const {
  if (!Valid()) return std::nullopt;
  const HalfResolutionPatch patch = AverageAround(image, x, y, SearchHalf(m_radius));
  if (patch.image.Empty()) return std::nullopt;
  // An alignment's first step from more than about a pixel away is too long; the climb starts it nearer.
  const std::optional<std::pair<int, int>> peak = Climb(*m_template, patch.image, patch.x, patch.y);
  if (!peak) return std::nullopt;
  const auto [fromX, fromY] = *peak;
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
