#include "refine/WindowAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>


namespace tessaly {

namespace {

constexpr int kMaxSteps = 20;
constexpr double kConverged = 0.01;        // pixels, translation stage
constexpr double kNearEnough = 0.05;       // translation stage before the affine one
constexpr double kAffineConverged = 0.03;  // the affine stage starts close and converges slowly
constexpr int kMaxAffineSteps = 4;
constexpr double kAffineSettled = 0.1;     // the last step after kMaxAffineSteps
constexpr double kMaxMove = 2.0;      // farthest an alignment may take a point, in x and in y
constexpr int kMaxClimb = 2;          // whole-pixel moves of the parabola search
constexpr double kAffinePrior = 0.03; // prior weight, relative to the mean diagonal of the affine terms
constexpr double kMaxDistortion = 0.5;

bool Inside(const GrayImage& image, int x, int y, int reach) {
  return x >= reach && y >= reach && static_cast<long long>(x) + reach < image.Width() &&
         static_cast<long long>(y) + reach < image.Height();
}

// Per-thread room for one sampled window.
float* Scratch(size_t count) {
  thread_local std::vector<float> scratch;
  if (scratch.size() < count) scratch.resize(count);
  return scratch.data();
}

size_t PaddedCount(size_t count) { return (count + kKernelLanes - 1) / kKernelLanes * kKernelLanes; }

// The Cholesky factor L (L L^T = m) of a symmetric positive definite 6 x 6 matrix (row-major), its
// lower triangle row by row into `lower` (21 values), and the reciprocals of its diagonal; false when m
// is not positive definite. Multiplying by the reciprocals spares the solves a chain of divisions.
bool FactorPositiveDefinite(const double m[36], double lower[21], double reciprocal[6]) {
  double l[6][6] = {};
  for (int j = 0; j < 6; ++j) {
    double diagonal = m[6 * j + j];
    for (int k = 0; k < j; ++k) diagonal -= l[j][k] * l[j][k];
    if (!(diagonal > 0)) return false;
    l[j][j] = std::sqrt(diagonal);
    reciprocal[j] = 1 / l[j][j];
    for (int i = j + 1; i < 6; ++i) {
      double value = m[6 * i + j];
      for (int k = 0; k < j; ++k) value -= l[i][k] * l[j][k];
      l[i][j] = value * reciprocal[j];
    }
  }
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k <= i; ++k) lower[n++] = l[i][k];
  }
  return true;
}

// x with L L^T x = e, L as FactorPositiveDefinite gives it.
void SolveFactored(const double lower[21], const double reciprocal[6], const double e[6], double x[6]) {
  auto at = [lower](int i, int k) { return lower[i * (i + 1) / 2 + k]; };
  double z[6];
  for (int i = 0; i < 6; ++i) {
    double value = e[i];
    for (int k = 0; k < i; ++k) value -= at(i, k) * z[k];
    z[i] = value * reciprocal[i];
  }
  for (int i = 5; i >= 0; --i) {
    double value = z[i];
    for (int k = i + 1; k < 6; ++k) value -= at(k, i) * x[k];
    x[i] = value * reciprocal[i];
  }
}

}  // namespace

std::optional<AlignmentMethod> AlignmentMethodNamed(const std::string& name) {
  if (name == "alignment") return AlignmentMethod::Alignment;
  if (name == "translation") return AlignmentMethod::Translation;
  if (name == "parabola") return AlignmentMethod::Parabola;
  return std::nullopt;
}

WindowTemplate::WindowTemplate(const GrayImage& image, int x, int y, int radius, AlignmentMethod method)
    : m_method(method), m_radius(radius), m_side(2 * radius + 1), m_kernels(&Kernels()) {
  if (radius < 1 || !Inside(image, x, y, radius + 1)) return;
  m_count = static_cast<size_t>(m_side) * m_side;
  m_padded = PaddedCount(m_count);
  const bool affine = method == AlignmentMethod::Alignment;
  const size_t size = (affine ? 9 : 3) * m_padded;
  if (size > kInlinePlanes) m_largePlanes.resize(size);
  TemplateSums sums;
  if (!m_kernels->buildTemplate(image.Row(y) + x, image.Stride(), radius, affine, Plane(0), m_padded, sums)) return;
  for (int i = 0; i < 6; ++i) {
    m_descentTemplate[i] = sums.descentTemplate[i];
    m_descentSum[i] = sums.descentSum[i];
  }
  const double det = sums.xx * sums.yy - sums.xy * sums.xy;
  if (!(det > 1e-6 * (sums.xx + sums.yy) * (sums.xx + sums.yy))) return;
  m_inverse[0] = sums.yy / det;
  m_inverse[1] = -sums.xy / det;
  m_inverse[2] = sums.xx / det;
  if (affine && !PrepareAffine(sums.normal)) return;
  m_valid = true;
}

bool WindowTemplate::PrepareAffine(const double upper[21]) {
  double normal[36];
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    for (int j = i; j < 6; ++j) normal[6 * i + j] = normal[6 * j + i] = upper[n++];
  }
  m_affinePrior = kAffinePrior * (normal[14] + normal[21] + normal[28] + normal[35]) / 4;
  for (int i = 2; i < 6; ++i) normal[7 * i] += m_affinePrior;
  return FactorPositiveDefinite(normal, m_affineFactor, m_affineReciprocal);
}

std::optional<WindowPlacement> WindowTemplate::Locate(const GrayImage& image, int x, int y) const {
  if (!m_valid) return std::nullopt;
  if (m_method == AlignmentMethod::Parabola) return ParabolaPeak(image, x, y);
  Run run;
  Start(run, image, x, y, Scratch(m_padded));
  const WindowTemplate* owner = this;
  RunSideBySide(&owner, &run, 1);
  return run.result;
}

void WindowTemplate::LocateBoth(const GrayImage& image2, int x2, int y2, const GrayImage& image3, int x3, int y3,
                                std::optional<WindowPlacement>& in2, std::optional<WindowPlacement>& in3) const {
  in2.reset();
  in3.reset();
  if (!m_valid) return;
  if (m_method == AlignmentMethod::Parabola) {
    in2 = ParabolaPeak(image2, x2, y2);
    in3 = ParabolaPeak(image3, x3, y3);
    return;
  }
  float* windows = Scratch(2 * m_padded);
  Run runs[2];
  Start(runs[0], image2, x2, y2, windows);
  Start(runs[1], image3, x3, y3, windows + m_padded);
  const WindowTemplate* owners[2] = {this, this};
  RunSideBySide(owners, runs, 2);
  in2 = runs[0].result;
  in3 = runs[1].result;
}

void WindowTemplate::LocateBothForTwo(const WindowTemplate& first, BothImages& forFirst, const WindowTemplate& second,
                                      BothImages& forSecond) {
  if (first.m_method == AlignmentMethod::Parabola || second.m_method == AlignmentMethod::Parabola) {
    first.LocateBoth(*forFirst.image2, forFirst.x2, forFirst.y2, *forFirst.image3, forFirst.x3, forFirst.y3,
                     forFirst.in2, forFirst.in3);
    second.LocateBoth(*forSecond.image2, forSecond.x2, forSecond.y2, *forSecond.image3, forSecond.x3, forSecond.y3,
                      forSecond.in2, forSecond.in3);
    return;
  }
  // As in LocateBoth, with four chains instead of two. A run of an invalid template stays Done.
  float* windows = Scratch(2 * first.m_padded + 2 * second.m_padded);
  const WindowTemplate* owners[4] = {&first, &first, &second, &second};
  Run runs[4];
  if (first.m_valid) {
    first.Start(runs[0], *forFirst.image2, forFirst.x2, forFirst.y2, windows);
    first.Start(runs[1], *forFirst.image3, forFirst.x3, forFirst.y3, windows + first.m_padded);
  }
  if (second.m_valid) {
    float* rest = windows + 2 * first.m_padded;
    second.Start(runs[2], *forSecond.image2, forSecond.x2, forSecond.y2, rest);
    second.Start(runs[3], *forSecond.image3, forSecond.x3, forSecond.y3, rest + second.m_padded);
  }
  RunSideBySide(owners, runs, 4);
  forFirst.in2 = runs[0].result;
  forFirst.in3 = runs[1].result;
  forSecond.in2 = runs[2].result;
  forSecond.in3 = runs[3].result;
}

void WindowTemplate::RunSideBySide(const WindowTemplate* const* owners, Run* runs, int count) {
  // Each step of one alignment waits on the one before, and its arithmetic after the sums is a long
  // chain of dependent operations; different alignments do not wait on each other. Sampling every
  // window and then doing every step's arithmetic lets the processor run the chains at once.
  for (;;) {
    bool active = false;
    for (int i = 0; i < count; ++i) {
      if (runs[i].stage == Stage::Done) continue;
      owners[i]->Sample(runs[i]);
      active = true;
    }
    if (!active) return;
    for (int i = 0; i < count; ++i) owners[i]->Advance(runs[i]);
  }
}

void WindowTemplate::Start(Run& run, const GrayImage& image, int x, int y, float* window) const {
  run.image = &image;
  run.x = x;
  run.y = y;
  run.window = window;
  // Every window the translation samples lies within kMaxMove pixels of (x, y), plus one for the
  // bilinear neighbour.
  if (!Inside(image, x, y, m_radius + static_cast<int>(kMaxMove) + 1)) {
    run.stage = Stage::Done;
    return;
  }
  for (size_t k = m_count; k < m_padded; ++k) window[k] = 0;
  // The alignment's translation stage only needs a start within the affine stage's reach; the
  // translation method finishes it.
  run.stage = m_method == AlignmentMethod::Alignment ? Stage::Near : Stage::Finish;
}

void WindowTemplate::Sample(Run& run) const {
  switch (run.stage) {
    case Stage::Near:
    case Stage::Finish:
      SampleTranslationStep(run);
      return;
    case Stage::Affine:
      SampleAffineStep(run);
      return;
    case Stage::Done:
      return;
  }
}

void WindowTemplate::Advance(Run& run) const {
  if (run.stage == Stage::Done) return;
  const Outcome outcome = run.stage == Stage::Affine
                              ? AffineStep(run)
                              : TranslationStep(run, run.stage == Stage::Near ? kNearEnough : kConverged);
  if (outcome == Outcome::Continue) return;
  run.step = 0;
  if (run.stage == Stage::Near && outcome == Outcome::Converged) {
    // The affine stage starts from the last window the translation sampled, the one that gave its
    // last (small) step; where it fails, the translation is finished instead.
    run.near = SubpixelOffset{run.dx, run.dy};
    run.dx = run.sampledAt.dx;
    run.dy = run.sampledAt.dy;
    run.stage = Stage::Affine;
  } else if (run.stage == Stage::Affine && outcome == Outcome::Failed) {
    run.dx = run.near.dx;
    run.dy = run.near.dy;
    run.stage = Stage::Finish;
  } else {
    // Only a converged affine stage has a linear part; the translation finished after it failed has none.
    if (outcome == Outcome::Converged) {
      run.result = run.stage == Stage::Affine ? WindowPlacement{run.dx, run.dy, run.a, run.b, run.c, run.d}
                                              : WindowPlacement{run.dx, run.dy};
    }
    run.stage = Stage::Done;
  }
}

void WindowTemplate::SampleTranslationStep(Run& run) const {
  const int r = m_radius;
  const GrayImage& image = *run.image;
  const double fx = std::floor(run.dx), fy = std::floor(run.dy);
  m_kernels->sampleShifted(image.Row(run.y + static_cast<int>(fy) - r) + run.x + static_cast<int>(fx) - r,
                           image.Stride(), static_cast<float>(run.dx - fx), static_cast<float>(run.dy - fy), m_side,
                           run.window);
  run.sampledAt = SubpixelOffset{run.dx, run.dy};
  m_kernels->windowSums2(run.window, Plane(1), m_padded, run.sums);
}

bool WindowTemplate::Residuals(const double* sums, int count, double* e) const {
  const double sum = sums[0], squares = sums[1], *cross = sums + 2;
  const double mean = sum / static_cast<double>(m_count);
  const double variance = squares - sum * mean;
  if (!(variance > 0)) return false;
  // The residual is the normalised window minus the template, summed against the gradients.
  const double scale = 1 / std::sqrt(variance);
  for (int i = 0; i < count; ++i) e[i] = (cross[i] - mean * m_descentSum[i]) * scale - m_descentTemplate[i];
  return true;
}

WindowTemplate::Outcome WindowTemplate::TranslationStep(Run& run, double tolerance) const {
  double e[2];
  if (!Residuals(run.sums, 2, e)) return Outcome::Failed;
  const double ex = e[0], ey = e[1];
  const double stepX = m_inverse[0] * ex + m_inverse[1] * ey, stepY = m_inverse[1] * ex + m_inverse[2] * ey;
  run.dx -= stepX;
  run.dy -= stepY;
  if (!(std::abs(stepX) <= 1.0 && std::abs(stepY) <= 1.0)) return Outcome::Failed;
  if (!(std::abs(run.dx) <= kMaxMove && std::abs(run.dy) <= kMaxMove)) return Outcome::Failed;
  if (std::abs(stepX) < tolerance && std::abs(stepY) < tolerance) return Outcome::Converged;
  return ++run.step < kMaxSteps ? Outcome::Continue : Outcome::Failed;
}

void WindowTemplate::SampleAffineStep(Run& run) const {
  const int r = m_radius;
  const GrayImage& image = *run.image;
  const int x = run.x, y = run.y;
  // The warp (u, v) -> (a u + b v + dx, c u + d v + dy) around (x, y).
  double &a = run.a, &b = run.b, &c = run.c, &d = run.d, &dx = run.dx, &dy = run.dy;
  if (run.step == 0) a = 1, b = 0, c = 0, d = 1;
  const double right = image.Width() - 1, bottom = image.Height() - 1;
  // The window is convex: its four corners, with their bilinear neighbours, inside means all of it.
  run.outside = false;
  for (int corner = 0; corner < 4; ++corner) {
    const double u = corner % 2 ? r : -r, v = corner / 2 ? r : -r;
    const double px = x + a * u + b * v + dx, py = y + c * u + d * v + dy;
    if (!(px >= 0 && py >= 0 && px < right && py < bottom)) {
      run.outside = true;
      return;
    }
  }
  // The first step uses the translation's last window, still in run.window.
  if (run.step > 0) {
    // Positions relative to the whole pixel nearest below the centre keep the fractions exact to float
    // precision however large the image.
    const double baseX = std::floor(x + dx), baseY = std::floor(y + dy);
    m_kernels->sampleAffine(image.Row(static_cast<int>(baseY)) + static_cast<int>(baseX), image.Stride(),
                            static_cast<float>(x + dx - baseX), static_cast<float>(y + dy - baseY),
                            static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                            static_cast<float>(d), Plane(7), Plane(8), m_padded, run.window);
    for (size_t k = m_count; k < m_padded; ++k) run.window[k] = 0;
  }
  m_kernels->windowSums6(run.window, Plane(1), m_padded, run.sums);
}

WindowTemplate::Outcome WindowTemplate::AffineStep(Run& run) const {
  if (run.outside) return Outcome::Failed;
  double &a = run.a, &b = run.b, &c = run.c, &d = run.d, &dx = run.dx, &dy = run.dy;
  double e[6];
  if (!Residuals(run.sums, 6, e)) return Outcome::Failed;
  // The prior pulls the linear part back toward the identity.
  e[2] += m_affinePrior * (a - 1);
  e[3] += m_affinePrior * b;
  e[4] += m_affinePrior * c;
  e[5] += m_affinePrior * (d - 1);
  double p[6];
  SolveFactored(m_affineFactor, m_affineReciprocal, e, p);
  // Compose with the inverse of the increment: W <- W o W(p)^-1.
  const double ia = 1 + p[2], ib = p[3], ic = p[4], id = 1 + p[5];
  const double det = ia * id - ib * ic;
  if (!(std::abs(det) > 1e-6)) return Outcome::Failed;
  const double ja = id / det, jb = -ib / det, jc = -ic / det, jd = ia / det;
  const double jx = -(ja * p[0] + jb * p[1]), jy = -(jc * p[0] + jd * p[1]);
  const double nextX = a * jx + b * jy + dx, nextY = c * jx + d * jy + dy;
  const double moveX = nextX - dx, moveY = nextY - dy;
  const double na = a * ja + b * jc, nb = a * jb + b * jd, nc = c * ja + d * jc, nd = c * jb + d * jd;
  a = na, b = nb, c = nc, d = nd, dx = nextX, dy = nextY;
  if (!(std::abs(moveX) <= 1.0 && std::abs(moveY) <= 1.0)) return Outcome::Failed;
  if (!(std::abs(dx) <= kMaxMove && std::abs(dy) <= kMaxMove)) return Outcome::Failed;
  // A window squeezed, stretched or sheared by half or more no longer shows the same surface.
  if (!(std::abs(a - 1) < kMaxDistortion && std::abs(d - 1) < kMaxDistortion && std::abs(b) < kMaxDistortion &&
        std::abs(c) < kMaxDistortion)) {
    return Outcome::Failed;
  }
  const double move = std::max(std::abs(moveX), std::abs(moveY));
  ++run.step;
  if (move < kAffineConverged || (run.step == kMaxAffineSteps && move < kAffineSettled)) return Outcome::Converged;
  return run.step < kMaxAffineSteps ? Outcome::Continue : Outcome::Failed;
}

double WindowTemplate::CorrelationAt(const GrayImage& image, double x, double y) const {
  if (!m_valid) return -2.0;
  const double fx = std::floor(x), fy = std::floor(y);
  if (!(std::abs(fx) < 1e9 && std::abs(fy) < 1e9)) return -2.0;
  const int left = static_cast<int>(fx), top = static_cast<int>(fy);
  if (!Inside(image, left, top, m_radius + 1)) return -2.0;
  float* window = Scratch(m_padded);
  for (size_t k = m_count; k < m_padded; ++k) window[k] = 0;
  m_kernels->sampleShifted(image.Row(top - m_radius) + left - m_radius, image.Stride(), static_cast<float>(x - fx),
                           static_cast<float>(y - fy), m_side, window);
  // The template plane has zero mean: its cross sum with the window needs no mean removed.
  double sums[4];
  m_kernels->windowSums2(window, Plane(0), m_padded, sums);
  const double variance = sums[1] - sums[0] * sums[0] / static_cast<double>(m_count);
  return variance > 0 ? sums[2] / std::sqrt(variance) : -2.0;
}

double WindowTemplate::Correlation(const GrayImage& image, int x, int y) const {
  const int r = m_radius;
  const float* values = Plane(0);
  double sum = 0;
  for (int v = -r; v <= r; ++v) {
    const std::uint8_t* row = image.Row(y + v);
    for (int u = -r; u <= r; ++u) sum += row[x + u];
  }
  const double mean = sum / static_cast<double>(m_count);
  double squares = 0, cross = 0;
  size_t k = 0;
  for (int v = -r; v <= r; ++v) {
    const std::uint8_t* row = image.Row(y + v);
    for (int u = -r; u <= r; ++u, ++k) {
      const double d = row[x + u] - mean;
      squares += d * d;
      cross += values[k] * d;
    }
  }
  return squares > 0 ? cross / std::sqrt(squares) : -2.0;
}

std::optional<WindowPlacement> WindowTemplate::ParabolaPeak(const GrayImage& image, int x, int y) const {
  const int r = m_radius;
  if (!Inside(image, x, y, r + kMaxClimb + 1)) return std::nullopt;
  int cx = x, cy = y;
  double c[3][3];
  for (int climb = 0;; ++climb) {
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) c[j][i] = Correlation(image, cx + i - 1, cy + j - 1);
    }
    int bi = 1, bj = 1;
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        if (c[j][i] > c[bj][bi]) bi = i, bj = j;
      }
    }
    if (bi == 1 && bj == 1) break;
    if (climb == kMaxClimb) return std::nullopt;  // still rising at the edge of the search
    cx += bi - 1;
    cy += bj - 1;
  }
  // The quadratic surface through the 3 x 3 scores (with its cross term: correlation peaks are often
  // ridges along a diagonal).
  const double gx = (c[1][2] - c[1][0]) / 2, gy = (c[2][1] - c[0][1]) / 2;
  const double hxx = c[1][0] - 2 * c[1][1] + c[1][2], hyy = c[0][1] - 2 * c[1][1] + c[2][1];
  const double hxy = (c[2][2] - c[2][0] - c[0][2] + c[0][0]) / 4;
  const double det = hxx * hyy - hxy * hxy;
  if (!(hxx < 0 && det > 0)) return std::nullopt;  // no maximum
  const WindowPlacement peak{cx - x - (hyy * gx - hxy * gy) / det, cy - y - (hxx * gy - hxy * gx) / det};
  if (!(std::abs(peak.dx) <= kMaxMove && std::abs(peak.dy) <= kMaxMove)) return std::nullopt;
  return peak;
}

}  // namespace tessaly
