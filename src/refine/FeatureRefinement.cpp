/*
 * Moves a feature pixel to a nearby sub-pixel peak. One 5 x 5 table of Sobel gradients is computed
 * per point, and both the corner response and the edge fit read it. The 3 x 3 responses decide
 * which fit runs; when that fit finds no acceptable peak there is no offset, and the other is not
 * tried instead.
 */
#include "refine/FeatureRefinement.h"

#include <cmath>

namespace tessaly {

namespace {

// Sobel derivatives at the 5 x 5 pixels around the centre (index [dy + 2][dx + 2]).
struct Gradients {
  float gx[5][5];
  float gy[5][5];
};

Gradients SobelAround(const GrayImage& image, int x, int y) {
  Gradients g;
  for (int j = -2; j <= 2; ++j) {
    const std::uint8_t* up = image.Row(y + j - 1);
    const std::uint8_t* mid = image.Row(y + j);
    const std::uint8_t* down = image.Row(y + j + 1);
    for (int i = -2; i <= 2; ++i) {
      const int c = x + i;
      // Left undivided: a ramp of one grey level per pixel gives 8. Both peak fits are ratios, so
      // the common factor cancels.
      const float gx = float(up[c + 1] - up[c - 1]) + 2.0f * float(mid[c + 1] - mid[c - 1]) + float(down[c + 1] - down[c - 1]);
      const float gy = float(down[c - 1] - up[c - 1]) + 2.0f * float(down[c] - up[c]) + float(down[c + 1] - up[c + 1]);
      g.gx[j + 2][i + 2] = gx;
      g.gy[j + 2][i + 2] = gy;
    }
  }
  return g;
}

// The smaller eigenvalue of the summed gradient products over the 3 x 3 block around (i, j).
double MinEigenvalue(const Gradients& g, int i, int j) {
  double a = 0, b = 0, c = 0;
  for (int v = j - 1; v <= j + 1; ++v) {
    for (int u = i - 1; u <= i + 1; ++u) {
      const double gx = g.gx[v + 2][u + 2], gy = g.gy[v + 2][u + 2];
      a += gx * gx;
      b += gx * gy;
      c += gy * gy;
    }
  }
  // With a = 8, b = 4, c = 2, half is 3 and the root is 5, so the result is 5 - 5 = 0: gradients
  // in a single direction, a straight edge, give no corner response.
  const double half = (a - c) / 2;
  return (a + c) / 2 - std::sqrt(half * half + b * b);
}

double Magnitude(const Gradients& g, int i, int j) { return std::hypot(g.gx[j + 2][i + 2], g.gy[j + 2][i + 2]); }

// Bilinear gradient magnitude at (u, v), both within [-1, 1].
double MagnitudeAt(const Gradients& g, double u, double v) {
  // At u = 1 the cell stays at 0 and fu becomes 1, which gives exactly the pixel at 1.
  const int i = std::min(0, static_cast<int>(std::floor(u))), j = std::min(0, static_cast<int>(std::floor(v)));
  const double fu = u - i, fv = v - j;
  return (1 - fv) * ((1 - fu) * Magnitude(g, i, j) + fu * Magnitude(g, i + 1, j)) +
         fv * ((1 - fu) * Magnitude(g, i, j + 1) + fu * Magnitude(g, i + 1, j + 1));
}

std::optional<SubpixelOffset> CornerPeak(const double r[3][3]) {
  const double dx = (r[1][2] - r[1][0]) / 2, dy = (r[2][1] - r[0][1]) / 2;
  const double dxx = r[1][2] - 2 * r[1][1] + r[1][0], dyy = r[2][1] - 2 * r[1][1] + r[0][1];
  const double dxy = (r[2][2] - r[2][0] - r[0][2] + r[0][0]) / 4;
  const double det = dxx * dyy - dxy * dxy;
  // Being larger than all eight neighbours is not enough: the diagonal ones enter through dxy and
  // can still make the fit a saddle.
  if (!(dxx < 0 && det > 0)) return std::nullopt;  // not a maximum of the quadratic
  SubpixelOffset offset{-(dyy * dx - dxy * dy) / det, -(dxx * dy - dxy * dx) / det};
  if (!(std::abs(offset.dx) <= 0.5 && std::abs(offset.dy) <= 0.5)) return std::nullopt;
  return offset;
}

std::optional<SubpixelOffset> EdgePeak(const Gradients& g) {
  const double gx = g.gx[2][2], gy = g.gy[2][2];
  const double norm = std::hypot(gx, gy);
  if (!(norm > 0)) return std::nullopt;
  const double nx = gx / norm, ny = gy / norm;
  const double before = MagnitudeAt(g, -nx, -ny), at = norm, behind = MagnitudeAt(g, nx, ny);
  const double curvature = before - 2 * at + behind;
  if (!(curvature < 0)) return std::nullopt;
  // Magnitudes 6, 10, 8 give curvature -6 and t = (6 - 8) / -12, about 0.17, towards the larger
  // neighbour.
  const double t = (before - behind) / (2 * curvature);
  if (!(std::abs(t) <= 0.5)) return std::nullopt;
  return SubpixelOffset{t * nx, t * ny};
}

}  // namespace

std::optional<SubpixelOffset> RefineFeaturePoint(const GrayImage& image, int x, int y) {
  constexpr int kReach = 3;  // Sobel (1) + block (1) + neighbours (1)
  if (x < kReach || y < kReach || x + kReach >= image.Width() || y + kReach >= image.Height()) return std::nullopt;
  const Gradients g = SobelAround(image, x, y);
  double response[3][3];
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) response[j + 1][i + 1] = MinEigenvalue(g, i, j);
  }
  bool cornerPeak = true;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      // A tie counts against the corner, so a flat patch goes to EdgePeak, which returns none for
      // its zero gradient.
      if ((i != 1 || j != 1) && !(response[1][1] > response[j][i])) cornerPeak = false;
    }
  }
  return cornerPeak ? CornerPeak(response) : EdgePeak(g);
}

}  // namespace tessaly
