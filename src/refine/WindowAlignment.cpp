#include "refine/WindowAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "refine/WindowSampling.h"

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

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* p) {
  Float4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(float* p, Float4 v) { __builtin_memcpy(p, &v, sizeof v); }

inline double Lanes(Float4 v) { return (double(v[0]) + double(v[1])) + (double(v[2]) + double(v[3])); }

// sum w, sum w^2 and sum a_i w for the `planes` planes a_i, over count values (a multiple of four), four
// lanes at a time.
template <int Planes>
void Sums(const float* w, const float* const a[Planes], size_t count, double& sum, double& squares,
          double out[Planes]) {
  Float4 s = {0, 0, 0, 0}, q = {0, 0, 0, 0}, p[Planes];
  for (int i = 0; i < Planes; ++i) p[i] = Float4{0, 0, 0, 0};
  for (size_t k = 0; k < count; k += 4) {
    const Float4 v = Load4(w + k);
    s += v;
    q += v * v;
    for (int i = 0; i < Planes; ++i) p[i] += Load4(a[i] + k) * v;
  }
  sum = Lanes(s);
  squares = Lanes(q);
  for (int i = 0; i < Planes; ++i) out[i] = Lanes(p[i]);
}

// The inverse of a symmetric positive definite 6 x 6 matrix (row-major) by Cholesky; false when it is
// not positive definite.
bool InvertPositiveDefinite(const double m[36], double inverse[36]) {
  double l[6][6] = {};
  for (int j = 0; j < 6; ++j) {
    double diagonal = m[6 * j + j];
    for (int k = 0; k < j; ++k) diagonal -= l[j][k] * l[j][k];
    if (!(diagonal > 0)) return false;
    l[j][j] = std::sqrt(diagonal);
    for (int i = j + 1; i < 6; ++i) {
      double value = m[6 * i + j];
      for (int k = 0; k < j; ++k) value -= l[i][k] * l[j][k];
      l[i][j] = value / l[j][j];
    }
  }
  // Column by column: solve L L^T x = e_c.
  for (int c = 0; c < 6; ++c) {
    double z[6];
    for (int i = 0; i < 6; ++i) {
      double value = i == c ? 1.0 : 0.0;
      for (int k = 0; k < i; ++k) value -= l[i][k] * z[k];
      z[i] = value / l[i][i];
    }
    for (int i = 5; i >= 0; --i) {
      double value = z[i];
      for (int k = i + 1; k < 6; ++k) value -= l[k][i] * inverse[6 * k + c];
      inverse[6 * i + c] = value / l[i][i];
    }
  }
  return true;
}

}  // namespace

WindowTemplate::WindowTemplate(const GrayImage& image, int x, int y, int radius, AlignmentMethod method)
    : m_method(method), m_radius(radius), m_side(2 * radius + 1) {
  if (radius < 1 || !Inside(image, x, y, radius + 1)) return;
  m_count = static_cast<size_t>(m_side) * m_side;
  m_padded = (m_count + 3) / 4 * 4;
  const bool affine = method == AlignmentMethod::Alignment;
  m_planes.assign((affine ? 9 : 3) * m_padded, 0.0f);
  float* values = Plane(0);
  float* gx = Plane(1);
  float* gy = Plane(2);
  size_t k = 0;
  for (int v = -radius; v <= radius; ++v) {
    const std::uint8_t* above = image.Row(y + v - 1) + x;
    const std::uint8_t* row = image.Row(y + v) + x;
    const std::uint8_t* below = image.Row(y + v + 1) + x;
    for (int u = -radius; u <= radius; ++u, ++k) {
      values[k] = float(row[u]);
      gx[k] = 0.5f * (float(row[u + 1]) - float(row[u - 1]));
      gy[k] = 0.5f * (float(below[u]) - float(above[u]));
      if (affine) {
        Plane(7)[k] = float(u);
        Plane(8)[k] = float(v);
      }
    }
  }
  // Whole gray levels: the sum is exact in float.
  Float4 total = {0, 0, 0, 0};
  for (k = 0; k < m_padded; k += 4) total += Load4(values + k);
  const float mean = static_cast<float>(Lanes(total) / static_cast<double>(m_count));
  Float4 squares = {0, 0, 0, 0};
  for (k = 0; k < m_count; ++k) values[k] -= mean;
  for (k = 0; k < m_padded; k += 4) squares += Load4(values + k) * Load4(values + k);
  if (!(Lanes(squares) > 0)) return;
  const float scale = static_cast<float>(1 / std::sqrt(Lanes(squares)));
  Float4 xx = {0, 0, 0, 0}, xy = {0, 0, 0, 0}, yy = {0, 0, 0, 0};
  for (k = 0; k < m_padded; k += 4) {
    const Float4 t = Load4(values + k) * scale, sx = Load4(gx + k) * scale, sy = Load4(gy + k) * scale;
    Store4(values + k, t);
    Store4(gx + k, sx);
    Store4(gy + k, sy);
    if (affine) {
      const Float4 u = Load4(Plane(7) + k), v = Load4(Plane(8) + k);
      Store4(Plane(3) + k, sx * u);
      Store4(Plane(4) + k, sx * v);
      Store4(Plane(5) + k, sy * u);
      Store4(Plane(6) + k, sy * v);
    }
    xx += sx * sx;
    xy += sx * sy;
    yy += sy * sy;
  }
  const int planes = affine ? 6 : 2;
  for (int i = 0; i < planes; ++i) {
    const float* plane = Plane(1 + i);
    Float4 cross = {0, 0, 0, 0}, sum = {0, 0, 0, 0};
    for (k = 0; k < m_padded; k += 4) {
      cross += Load4(plane + k) * Load4(values + k);
      sum += Load4(plane + k);
    }
    m_descentTemplate[i] = Lanes(cross);
    m_descentSum[i] = Lanes(sum);
  }
  const double sxx = Lanes(xx), sxy = Lanes(xy), syy = Lanes(yy);
  const double det = sxx * syy - sxy * sxy;
  if (!(det > 1e-6 * (sxx + syy) * (sxx + syy))) return;
  m_inverse[0] = syy / det;
  m_inverse[1] = -sxy / det;
  m_inverse[2] = sxx / det;
  if (affine && !PrepareAffine()) return;
  m_valid = true;
}

bool WindowTemplate::PrepareAffine() {
  // The 21 products of the six steepest-descent images side by side, so that no sum waits on another.
  Float4 lanes[21];
  for (Float4& l : lanes) l = Float4{0, 0, 0, 0};
  for (size_t k = 0; k < m_padded; k += 4) {
    Float4 g[6];
    for (int i = 0; i < 6; ++i) g[i] = Load4(Plane(1 + i) + k);
    int n = 0;
    for (int i = 0; i < 6; ++i) {
      for (int j = i; j < 6; ++j) lanes[n++] += g[i] * g[j];
    }
  }
  double normal[36];
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    for (int j = i; j < 6; ++j) normal[6 * i + j] = normal[6 * j + i] = Lanes(lanes[n++]);
  }
  m_affinePrior = kAffinePrior * (normal[14] + normal[21] + normal[28] + normal[35]) / 4;
  for (int i = 2; i < 6; ++i) normal[7 * i] += m_affinePrior;
  return InvertPositiveDefinite(normal, m_affineInverse);
}

std::optional<SubpixelOffset> WindowTemplate::Locate(const GrayImage& image, int x, int y) const {
  if (!m_valid) return std::nullopt;
  switch (m_method) {
    case AlignmentMethod::Alignment: {
      // The affine stage only needs a start within its reach; where it fails, the translation is
      // finished instead.
      // Its first step starts from the last window the translation sampled, the one that gave its last
      // (small) step.
      SubpixelOffset sampledAt;
      const std::optional<SubpixelOffset> near = Align(image, x, y, SubpixelOffset{}, kNearEnough, &sampledAt);
      if (!near) return std::nullopt;
      const std::optional<SubpixelOffset> affine = AlignAffine(image, x, y, sampledAt, true);
      return affine ? affine : Align(image, x, y, *near, kConverged);
    }
    case AlignmentMethod::Translation:
      return Align(image, x, y, SubpixelOffset{}, kConverged);
    case AlignmentMethod::Parabola:
      return ParabolaPeak(image, x, y);
  }
  return std::nullopt;
}

std::optional<SubpixelOffset> WindowTemplate::Align(const GrayImage& image, int x, int y, SubpixelOffset start,
                                                    double tolerance, SubpixelOffset* sampledAt) const {
  const int r = m_radius;
  // Every window sampled lies within kMaxMove pixels of (x, y), plus one for the bilinear neighbour.
  if (!Inside(image, x, y, r + static_cast<int>(kMaxMove) + 1)) return std::nullopt;
  float* window = Scratch(m_padded);
  for (size_t k = m_count; k < m_padded; ++k) window[k] = 0;
  const float* const gradients[2] = {Plane(1), Plane(2)};
  double dx = start.dx, dy = start.dy;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double fx = std::floor(dx), fy = std::floor(dy);
    SampleShifted(image, x + static_cast<int>(fx) - r, y + static_cast<int>(fy) - r, static_cast<float>(dx - fx),
                  static_cast<float>(dy - fy), m_side, window);
    if (sampledAt) *sampledAt = SubpixelOffset{dx, dy};
    double sum, squares, cross[2];
    Sums<2>(window, gradients, m_padded, sum, squares, cross);
    const double mean = sum / static_cast<double>(m_count);
    const double variance = squares - sum * mean;
    if (!(variance > 0)) return std::nullopt;
    // The residual is the normalised window minus the template, summed against the gradients.
    const double scale = 1 / std::sqrt(variance);
    const double ex = (cross[0] - mean * m_descentSum[0]) * scale - m_descentTemplate[0];
    const double ey = (cross[1] - mean * m_descentSum[1]) * scale - m_descentTemplate[1];
    const double stepX = m_inverse[0] * ex + m_inverse[1] * ey, stepY = m_inverse[1] * ex + m_inverse[2] * ey;
    dx -= stepX;
    dy -= stepY;
    if (!(std::abs(stepX) <= 1.0 && std::abs(stepY) <= 1.0)) return std::nullopt;
    if (!(std::abs(dx) <= kMaxMove && std::abs(dy) <= kMaxMove)) return std::nullopt;
    if (std::abs(stepX) < tolerance && std::abs(stepY) < tolerance) return SubpixelOffset{dx, dy};
  }
  return std::nullopt;
}

std::optional<SubpixelOffset> WindowTemplate::AlignAffine(const GrayImage& image, int x, int y,
                                                          SubpixelOffset start, bool sampled) const {
  const int r = m_radius;
  float* window = Scratch(m_padded);
  const float* const descent[6] = {Plane(1), Plane(2), Plane(3), Plane(4), Plane(5), Plane(6)};
  // The warp (u, v) -> (a u + b v + dx, c u + d v + dy) around (x, y).
  double a = 1, b = 0, c = 0, d = 1, dx = start.dx, dy = start.dy;
  const double right = image.Width() - 1, bottom = image.Height() - 1;
  for (int step = 0; step < kMaxAffineSteps; ++step) {
    // The window is convex: its four corners, with their bilinear neighbours, inside means all of it.
    for (int corner = 0; corner < 4; ++corner) {
      const double u = corner % 2 ? r : -r, v = corner / 2 ? r : -r;
      const double px = x + a * u + b * v + dx, py = y + c * u + d * v + dy;
      if (!(px >= 0 && py >= 0 && px < right && py < bottom)) return std::nullopt;
    }
    if (step > 0 || !sampled) {
      SampleAffine(image, x + dx, y + dy, a, b, c, d, Plane(7), Plane(8), m_padded, window);
      for (size_t k = m_count; k < m_padded; ++k) window[k] = 0;
    }
    double sum, squares, cross[6];
    Sums<6>(window, descent, m_padded, sum, squares, cross);
    const double mean = sum / static_cast<double>(m_count);
    const double variance = squares - sum * mean;
    if (!(variance > 0)) return std::nullopt;
    const double scale = 1 / std::sqrt(variance);
    double e[6];
    for (int i = 0; i < 6; ++i) e[i] = (cross[i] - mean * m_descentSum[i]) * scale - m_descentTemplate[i];
    // The prior pulls the linear part back toward the identity.
    e[2] += m_affinePrior * (a - 1);
    e[3] += m_affinePrior * b;
    e[4] += m_affinePrior * c;
    e[5] += m_affinePrior * (d - 1);
    double p[6];
    for (int i = 0; i < 6; ++i) {
      p[i] = 0;
      for (int j = 0; j < 6; ++j) p[i] += m_affineInverse[6 * i + j] * e[j];
    }
    // Compose with the inverse of the increment: W <- W o W(p)^-1.
    const double ia = 1 + p[2], ib = p[3], ic = p[4], id = 1 + p[5];
    const double det = ia * id - ib * ic;
    if (!(std::abs(det) > 1e-6)) return std::nullopt;
    const double ja = id / det, jb = -ib / det, jc = -ic / det, jd = ia / det;
    const double jx = -(ja * p[0] + jb * p[1]), jy = -(jc * p[0] + jd * p[1]);
    const double nextX = a * jx + b * jy + dx, nextY = c * jx + d * jy + dy;
    const double moveX = nextX - dx, moveY = nextY - dy;
    const double na = a * ja + b * jc, nb = a * jb + b * jd, nc = c * ja + d * jc, nd = c * jb + d * jd;
    a = na, b = nb, c = nc, d = nd, dx = nextX, dy = nextY;
    if (!(std::abs(moveX) <= 1.0 && std::abs(moveY) <= 1.0)) return std::nullopt;
    if (!(std::abs(dx) <= kMaxMove && std::abs(dy) <= kMaxMove)) return std::nullopt;
    // A window squeezed, stretched or sheared by half or more no longer shows the same surface.
    if (!(std::abs(a - 1) < kMaxDistortion && std::abs(d - 1) < kMaxDistortion && std::abs(b) < kMaxDistortion &&
          std::abs(c) < kMaxDistortion)) {
      return std::nullopt;
    }
    const double move = std::max(std::abs(moveX), std::abs(moveY));
    if (move < kAffineConverged || (step + 1 == kMaxAffineSteps && move < kAffineSettled)) {
      return SubpixelOffset{dx, dy};
    }
  }
  return std::nullopt;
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

std::optional<SubpixelOffset> WindowTemplate::ParabolaPeak(const GrayImage& image, int x, int y) const {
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
  const SubpixelOffset offset{cx - x - (hyy * gx - hxy * gy) / det, cy - y - (hxx * gy - hxy * gx) / det};
  if (!(std::abs(offset.dx) <= kMaxMove && std::abs(offset.dy) <= kMaxMove)) return std::nullopt;
  return offset;
}

}  // namespace tessaly
