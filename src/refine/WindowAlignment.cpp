#include "refine/WindowAlignment.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace tessaly {

namespace {

constexpr int kMaxSteps = 20;
constexpr double kConverged = 0.01;   // pixels, translation stage
constexpr double kAffineConverged = 0.03;  // the affine stage starts close and converges slowly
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

inline float Lanes(Float4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// sum w, sum w^2 and sum a_i w for the `planes` planes a_i, over count values, four lanes at a time.
template <int Planes>
void Sums(const float* w, const float* const a[Planes], size_t count, double& sum, double& squares,
          double out[Planes]) {
  Float4 s = {0, 0, 0, 0}, q = {0, 0, 0, 0}, p[Planes];
  for (int i = 0; i < Planes; ++i) p[i] = Float4{0, 0, 0, 0};
  size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const Float4 v = Load4(w + k);
    s += v;
    q += v * v;
    for (int i = 0; i < Planes; ++i) p[i] += Load4(a[i] + k) * v;
  }
  double tailSum = 0, tailSquares = 0, tail[Planes] = {};
  for (; k < count; ++k) {
    tailSum += w[k];
    tailSquares += double(w[k]) * w[k];
    for (int i = 0; i < Planes; ++i) tail[i] += double(a[i][k]) * w[k];
  }
  sum = Lanes(s) + tailSum;
  squares = Lanes(q) + tailSquares;
  for (int i = 0; i < Planes; ++i) out[i] = Lanes(p[i]) + tail[i];
}

}  // namespace

WindowTemplate::WindowTemplate(const GrayImage& image, int x, int y, int radius, AlignmentMethod method)
    : m_method(method), m_radius(radius), m_side(2 * radius + 1) {
  if (radius < 1 || !Inside(image, x, y, radius + 1)) return;
  m_count = static_cast<size_t>(m_side) * m_side;
  const bool affine = method == AlignmentMethod::Alignment;
  m_planes.assign((affine ? 7 : 3) * m_count, 0.0f);
  float* values = Plane(0);
  long long sum = 0;
  for (int v = -radius; v <= radius; ++v) {
    for (int u = -radius; u <= radius; ++u) sum += image.At(x + u, y + v);
  }
  const double mean = static_cast<double>(sum) / static_cast<double>(m_count);
  double squares = 0;
  size_t k = 0;
  for (int v = -radius; v <= radius; ++v) {
    for (int u = -radius; u <= radius; ++u, ++k) {
      const double d = image.At(x + u, y + v) - mean;
      squares += d * d;
      values[k] = static_cast<float>(d);
      Plane(1)[k] = 0.5f * (float(image.At(x + u + 1, y + v)) - float(image.At(x + u - 1, y + v)));
      Plane(2)[k] = 0.5f * (float(image.At(x + u, y + v + 1)) - float(image.At(x + u, y + v - 1)));
    }
  }
  if (!(squares > 0)) return;
  const float scale = static_cast<float>(1 / std::sqrt(squares));
  double xx = 0, xy = 0, yy = 0;
  k = 0;
  for (int v = -radius; v <= radius; ++v) {
    for (int u = -radius; u <= radius; ++u, ++k) {
      values[k] *= scale;
      const float gx = Plane(1)[k] *= scale, gy = Plane(2)[k] *= scale;
      if (affine) {
        Plane(3)[k] = gx * float(u);
        Plane(4)[k] = gx * float(v);
        Plane(5)[k] = gy * float(u);
        Plane(6)[k] = gy * float(v);
      }
      xx += double(gx) * gx;
      xy += double(gx) * gy;
      yy += double(gy) * gy;
    }
  }
  for (int i = 0; i < (affine ? 6 : 2); ++i) {
    for (k = 0; k < m_count; ++k) {
      m_descentTemplate[i] += double(Plane(1 + i)[k]) * values[k];
      m_descentSum[i] += Plane(1 + i)[k];
    }
  }
  const double det = xx * yy - xy * xy;
  if (!(det > 1e-6 * (xx + yy) * (xx + yy))) return;
  m_inverse[0] = yy / det;
  m_inverse[1] = -xy / det;
  m_inverse[2] = xx / det;
  if (affine && !PrepareAffine()) return;
  m_valid = true;
}

bool WindowTemplate::PrepareAffine() {
  cv::Matx<double, 6, 6> normal;
  for (int i = 0; i < 6; ++i) {
    for (int j = i; j < 6; ++j) {
      const float* a = Plane(1 + i);
      const float* b = Plane(1 + j);
      Float4 lanes = {0, 0, 0, 0};
      size_t k = 0;
      for (; k + 4 <= m_count; k += 4) lanes += Load4(a + k) * Load4(b + k);
      double sum = Lanes(lanes);
      for (; k < m_count; ++k) sum += double(a[k]) * b[k];
      normal(i, j) = normal(j, i) = sum;
    }
  }
  m_affinePrior = kAffinePrior * (normal(2, 2) + normal(3, 3) + normal(4, 4) + normal(5, 5)) / 4;
  for (int i = 2; i < 6; ++i) normal(i, i) += m_affinePrior;
  cv::Matx<double, 6, 6> inverse;
  if (cv::invert(normal, inverse, cv::DECOMP_CHOLESKY) == 0) return false;
  for (int i = 0; i < 36; ++i) m_affineInverse[i] = inverse.val[i];
  return true;
}

std::optional<SubpixelOffset> WindowTemplate::Locate(const GrayImage& image, int x, int y) const {
  if (!m_valid) return std::nullopt;
  switch (m_method) {
    case AlignmentMethod::Alignment: {
      const std::optional<SubpixelOffset> moved = Align(image, x, y);
      if (!moved) return std::nullopt;
      const std::optional<SubpixelOffset> affine = AlignAffine(image, x, y, *moved);
      return affine ? affine : moved;
    }
    case AlignmentMethod::Translation:
      return Align(image, x, y);
    case AlignmentMethod::Parabola:
      return ParabolaPeak(image, x, y);
  }
  return std::nullopt;
}

std::optional<SubpixelOffset> WindowTemplate::Align(const GrayImage& image, int x, int y) const {
  const int r = m_radius;
  // Every window sampled lies within kMaxMove pixels of (x, y), plus one for the bilinear neighbour.
  if (!Inside(image, x, y, r + static_cast<int>(kMaxMove) + 1)) return std::nullopt;
  float* window = Scratch(m_count);
  const float* const gradients[2] = {Plane(1), Plane(2)};
  double dx = 0, dy = 0;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double fx = std::floor(dx), fy = std::floor(dy);
    const int left = x + static_cast<int>(fx) - r, top = y + static_cast<int>(fy) - r;
    const float ax = static_cast<float>(dx - fx), ay = static_cast<float>(dy - fy);
    const float w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
    for (int v = 0; v < m_side; ++v) {
      const std::uint8_t* a = image.Row(top + v) + left;
      const std::uint8_t* b = image.Row(top + v + 1) + left;
      float* out = window + static_cast<size_t>(v) * m_side;
      for (int u = 0; u < m_side; ++u) {
        out[u] = w00 * float(a[u]) + w10 * float(a[u + 1]) + w01 * float(b[u]) + w11 * float(b[u + 1]);
      }
    }
    double sum, squares, cross[2];
    Sums<2>(window, gradients, m_count, sum, squares, cross);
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
    if (std::abs(stepX) < kConverged && std::abs(stepY) < kConverged) return SubpixelOffset{dx, dy};
  }
  return std::nullopt;
}

std::optional<SubpixelOffset> WindowTemplate::AlignAffine(const GrayImage& image, int x, int y,
                                                          SubpixelOffset start) const {
  const int r = m_radius;
  float* window = Scratch(m_count);
  const float* const descent[6] = {Plane(1), Plane(2), Plane(3), Plane(4), Plane(5), Plane(6)};
  // The warp (u, v) -> (a u + b v + dx, c u + d v + dy) around (x, y).
  double a = 1, b = 0, c = 0, d = 1, dx = start.dx, dy = start.dy;
  const double right = image.Width() - 1, bottom = image.Height() - 1;
  for (int step = 0; step < kMaxSteps; ++step) {
    // The window is convex: its four corners, with their bilinear neighbours, inside means all of it.
    for (int corner = 0; corner < 4; ++corner) {
      const double u = corner % 2 ? r : -r, v = corner / 2 ? r : -r;
      const double px = x + a * u + b * v + dx, py = y + c * u + d * v + dy;
      if (!(px >= 0 && py >= 0 && px < right && py < bottom)) return std::nullopt;
    }
    size_t k = 0;
    const float stepX = static_cast<float>(a), stepY = static_cast<float>(c);
    for (int v = -r; v <= r; ++v) {
      const float rowX = static_cast<float>(x - a * r + b * v + dx), rowY = static_cast<float>(y - c * r + d * v + dy);
      for (int u = 0; u < m_side; ++u, ++k) {
        const float px = rowX + stepX * static_cast<float>(u), py = rowY + stepY * static_cast<float>(u);
        const int ix = static_cast<int>(px), iy = static_cast<int>(py);
        const float fx = px - static_cast<float>(ix), fy = py - static_cast<float>(iy);
        const std::uint8_t* row0 = image.Row(iy) + ix;
        const std::uint8_t* row1 = image.Row(iy + 1) + ix;
        const float upper = float(row0[0]) + fx * (float(row0[1]) - float(row0[0]));
        const float lower = float(row1[0]) + fx * (float(row1[1]) - float(row1[0]));
        window[k] = upper + fy * (lower - upper);
      }
    }
    double sum, squares, cross[6];
    Sums<6>(window, descent, m_count, sum, squares, cross);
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
    if (std::abs(moveX) < kAffineConverged && std::abs(moveY) < kAffineConverged) return SubpixelOffset{dx, dy};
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
