#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "refine/GeometricConsistency.h"

namespace tessaly {
namespace {

using Camera = std::array<double, 12>;
using Point3 = std::array<double, 3>;

std::vector<double> ReadNumbers(const std::string& name) {
  std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/data/sample/" + name);
  std::vector<double> numbers;
  for (double value; in >> value;) numbers.push_back(value);
  return numbers;
}

// The sample's cameras, and F and T derived from them (the tensor file holds j and k swapped against the
// match set's order).
struct SampleGeometry {
  std::array<Camera, 3> cameras;
  std::array<float, 9> F;
  std::array<float, 27> T;
  SampleGeometry() {
    for (int v = 0; v < 3; ++v) {
      const std::vector<double> p = ReadNumbers("P" + std::to_string(v + 1) + ".P");
      EXPECT_EQ(p.size(), 12u);
      std::copy(p.begin(), p.begin() + 12, cameras[v].begin());
    }
    const std::vector<double> f = ReadNumbers("F.FM"), t = ReadNumbers("T.TM");
    EXPECT_EQ(f.size(), 9u);
    EXPECT_EQ(t.size(), 27u);
    for (int i = 0; i < 9; ++i) F[i] = static_cast<float>(f[i]);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) T[9 * i + 3 * j + k] = static_cast<float>(t[9 * i + 3 * k + j]);
      }
    }
  }
};

std::array<double, 2> Project(const Camera& P, const Point3& X) {
  double h[3];
  for (int r = 0; r < 3; ++r) h[r] = P[4 * r] * X[0] + P[4 * r + 1] * X[1] + P[4 * r + 2] * X[2] + P[4 * r + 3];
  return {h[0] / h[2], h[1] / h[2]};
}

SubpixelMatch ProjectAll(const std::array<Camera, 3>& cameras, const Point3& X) {
  SubpixelMatch m;
  for (int v = 0; v < 3; ++v) {
    const std::array<double, 2> x = Project(cameras[v], X);
    m.x[v] = x[0];
    m.y[v] = x[1];
  }
  return m;
}

double SquaredDistance(const SubpixelMatch& a, const SubpixelMatch& b) {
  double sum = 0;
  for (int v = 0; v < 3; ++v) sum += std::pow(a.x[v] - b.x[v], 2) + std::pow(a.y[v] - b.y[v], 2);
  return sum;
}

// Reference: the scene point whose projections lie nearest to the triple (Gauss-Newton on the three
// coordinates, numerical derivatives), from a start near it; returns the sum of squared distances.
double NearestProjectionDistance(const std::array<Camera, 3>& cameras, const SubpixelMatch& m, Point3 X) {
  auto residuals = [&](const Point3& P, double r[6]) {
    const SubpixelMatch p = ProjectAll(cameras, P);
    for (int v = 0; v < 3; ++v) {
      r[2 * v] = p.x[v] - m.x[v];
      r[2 * v + 1] = p.y[v] - m.y[v];
    }
  };
  for (int step = 0; step < 30; ++step) {
    double r[6], J[6][3];
    residuals(X, r);
    for (int c = 0; c < 3; ++c) {
      Point3 a = X, b = X;
      a[c] += 1e-6;
      b[c] -= 1e-6;
      double ra[6], rb[6];
      residuals(a, ra);
      residuals(b, rb);
      for (int i = 0; i < 6; ++i) J[i][c] = (ra[i] - rb[i]) / 2e-6;
    }
    double N[3][3] = {}, g[3] = {};
    for (int i = 0; i < 6; ++i) {
      for (int a = 0; a < 3; ++a) {
        g[a] -= J[i][a] * r[i];
        for (int b = 0; b < 3; ++b) N[a][b] += J[i][a] * J[i][b];
      }
    }
    // Cramer's rule for the 3 x 3 normal equations.
    auto det = [](double A[3][3]) {
      return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
             A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    };
    const double d = det(N);
    for (int c = 0; c < 3; ++c) {
      double A[3][3];
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) A[a][b] = b == c ? g[a] : N[a][b];
      }
      X[c] += det(A) / d;
    }
  }
  return SquaredDistance(ProjectAll(cameras, X), m);
}

// Scene points seen by the three sample cameras: along the rays of random image-1 pixels, 4 to 5.5
// units from camera 1.
std::vector<Point3> ScenePoints(const std::array<Camera, 3>& cameras, int count, unsigned seed) {
  const Camera& P = cameras[0];
  // The centre C = -M^-1 p4 and the ray M^-1 x, by Cramer's rule on M (the left 3 x 3 of P).
  auto solve = [&](const double b[3]) {
    auto m = [&](int r, int c) { return P[4 * r + c]; };
    const double d = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                     m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    Point3 x;
    for (int c = 0; c < 3; ++c) {
      double a[3][3];
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) a[r][k] = k == c ? b[r] : m(r, k);
      }
      x[c] = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
              a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])) / d;
    }
    return x;
  };
  const double minusP4[3] = {-P[3], -P[7], -P[11]};
  const Point3 centre = solve(minusP4);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> column(60, 580), row(60, 420), depth(4, 5.5);
  std::vector<Point3> points;
  for (int n = 0; n < count; ++n) {
    const double pixel[3] = {column(random), row(random), 1};
    const Point3 ray = solve(pixel);
    const double length = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
    const double t = depth(random) / length;
    points.push_back({centre[0] + t * ray[0], centre[1] + t * ray[1], centre[2] + t * ray[2]});
  }
  return points;
}

TEST(GeometricConsistency, ConsistentTriplesDoNotMove) {
  const SampleGeometry g;
  const ConsistencyGeometry geometry(g.F, g.T);
  for (const Point3& X : ScenePoints(g.cameras, 50, 1)) {
    const SubpixelMatch truth = ProjectAll(g.cameras, X);
    const std::optional<SubpixelMatch> corrected = geometry.Correct(truth);
    ASSERT_TRUE(corrected);
    // F and T are stored as floats: consistent to about 1e-4 pixel.
    EXPECT_LT(std::sqrt(SquaredDistance(*corrected, truth)), 1e-3);
  }
}

TEST(GeometricConsistency, NoisyTriplesMoveToTheNearestConsistentTriple) {
  const SampleGeometry g;
  const std::vector<Point3> points = ScenePoints(g.cameras, 200, 2);
  std::vector<SubpixelMatch> truth, noisy;
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 0.3);
  for (const Point3& X : points) {
    truth.push_back(ProjectAll(g.cameras, X));
    SubpixelMatch m = truth.back();
    for (int v = 0; v < 3; ++v) {
      m.x[v] += noise(random);
      m.y[v] += noise(random);
    }
    noisy.push_back(m);
  }
  std::vector<bool> refined(points.size(), true);
  refined[7] = false;  // a record that kept its integer position is left alone
  std::vector<SubpixelMatch> corrected = noisy;
  const ConsistencyReport report = MakeConsistent(corrected, refined, g.F, g.T);
  EXPECT_EQ(report.corrected, 199);
  EXPECT_EQ(report.failed, 0);
  EXPECT_EQ(report.moves.size(), 3u * 199);
  EXPECT_EQ(SquaredDistance(corrected[7], noisy[7]), 0.0);

  const ConsistencyGeometry geometry(g.F, g.T);
  double before = 0, after = 0;
  for (size_t n = 0; n < points.size(); ++n) {
    if (n == 7) continue;
    const double p[6] = {corrected[n].x[0], corrected[n].y[0], corrected[n].x[1],
                         corrected[n].y[1], corrected[n].x[2], corrected[n].y[2]};
    const std::optional<std::array<double, 3>> c = geometry.Residuals(p);
    ASSERT_TRUE(c);
    for (double r : *c) EXPECT_LT(std::abs(r), 1e-5) << n;
    // The smallest correction: as far as the nearest projections of any scene point.
    EXPECT_NEAR(SquaredDistance(corrected[n], noisy[n]), NearestProjectionDistance(g.cameras, noisy[n], points[n]),
                1e-4)
        << n;
    before += SquaredDistance(noisy[n], truth[n]);
    after += SquaredDistance(corrected[n], truth[n]);
  }
  // Three of the six noise directions are removed: the squared error halves, on average.
  EXPECT_LT(after, 0.6 * before);
  EXPECT_GT(after, 0.4 * before);
}

}  // namespace
}  // namespace tessaly
