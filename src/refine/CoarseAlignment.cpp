#include "refine/CoarseAlignment.h"

#include <cmath>
#include <utility>

namespace tessaly {

namespace {

// Blocks of a patch on each side of its centre. Image 1: the window with one block more for the
// gradients. Images 2 and 3: room for the climb's two blocks, the alignment's reach of two more and a
// sheared affine window's corners.
int TemplateHalf(int radius) { return radius + 1; }
int SearchHalf(int radius) { return 2 * radius + 4; }

constexpr int kMaxClimb = 2;  // whole-block moves of the correlation climb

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

}  // namespace

CoarseWindow::CoarseWindow(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method, int factor)
    : m_radius(radius), m_factor(factor) {
  // The window, with its extra block, spans that many pixels beside x1's block.
  const long long reach = static_cast<long long>(factor) * TemplateHalf(radius);
  if (radius < 1 || factor < 2 || factor % 2 != 0 || x - factor / 2 - reach < 0 || y - factor / 2 - reach < 0 ||
      x + factor / 2 - 1 + reach >= image1.Width() || y + factor / 2 - 1 + reach >= image1.Height()) {
    return;
  }
  m_patch1 = AverageAround(image1, x, y, TemplateHalf(radius), factor);
  if (m_patch1.image.Empty()) return;
  m_template.emplace(m_patch1.image, m_patch1.x, m_patch1.y, radius, method);
}

std::optional<WindowPlacement> CoarseWindow::Locate(const GrayImage& image, int x, int y) const {
  if (!Valid()) return std::nullopt;
  const BlockPatch patch = AverageAround(image, x, y, SearchHalf(m_radius), m_factor);
  if (patch.image.Empty()) return std::nullopt;
  const std::optional<std::pair<int, int>> peak = Climb(*m_template, patch.image, patch.x, patch.y);
  if (!peak) return std::nullopt;
  const auto [fromX, fromY] = *peak;
  std::optional<WindowPlacement> found = m_template->Locate(patch.image, fromX, fromY);
  if (!found) return std::nullopt;
  found->dx += fromX - patch.x;
  found->dy += fromY - patch.y;
  // The template's centre stands for x1 - 1/2: x1 itself lies 1/(2 f) of a block from it, right and
  // down; the linear part is the same at every scale.
  const double f = m_factor;
  const SubpixelOffset atX1 = found->Carry(SubpixelOffset{0.5 / f, 0.5 / f});
  found->dx = f * atX1.dx - 0.5;
  found->dy = f * atX1.dy - 0.5;
  if (!(std::abs(found->dx) <= Reach() && std::abs(found->dy) <= Reach())) return std::nullopt;
  return found;
}

}  // namespace tessaly
