/*
 * Checks two window samplers on a random image against a scalar bilinear reference. Each trial
 * builds a square grid of offsets, runs SampleAffine over it about a random centre, then runs
 * SampleShifted at a whole-pixel corner with one shared fraction. Comparison is by exact float
 * equality, so the reference must round at the same steps as the samplers.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "refine/WindowSampling.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// The plain bilinear value at (px, py), the fractions taken as the sampler takes them: from positions
// relative to the whole pixel (bx, by).
float Bilinear(const GrayImage& image, int bx, int by, float px, float py) {
  // Positions left of or above the base pixel are negative, so floor is needed: -2.3 gives pixel
  // -3 and fraction 0.7, where a plain cast would give -2 and -0.3.
  const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
  const float fx = px - static_cast<float>(ix), fy = py - static_cast<float>(iy);
  auto at = [&](int dx, int dy) { return float(image.At(bx + ix + dx, by + iy + dy)); };
  const float upper = at(0, 0) + fx * (at(1, 0) - at(0, 0));
  const float lower = at(0, 1) + fx * (at(1, 1) - at(0, 1));
  return upper + fy * (lower - upper);
}

// The four-at-a-time samplers give exactly the plain bilinear values, for random warps and windows.
TEST(WindowSampling, SamplersEqualPlainBilinearInterpolation) {
  std::mt19937 random(11);
  const GrayImage image = test::RandomImage(61, 47, random);
  // With radius 5 the warp reaches at most 5 * 1.4 + 5 * 0.4 = 9 pixels from the centre, so
  // samples stay between 9 and 37, inside the image.
  std::uniform_real_distribution<double> centre(18, 28), linear(-0.4, 0.4), fraction(0, 0.999);
  for (int trial = 0; trial < 200; ++trial) {
    const int radius = 1 + trial % 5, side = 2 * radius + 1;
    std::vector<float> u, v;
    for (int j = -radius; j <= radius; ++j) {
      for (int i = -radius; i <= radius; ++i) {
        u.push_back(static_cast<float>(i));
        v.push_back(static_cast<float>(j));
      }
    }
    // Pads to a multiple of four: radius 1 has 9 offsets and gets 3 zeros. The padded entries
    // sample the centre and are compared too.
    while (u.size() % 4) {
      u.push_back(0);
      v.push_back(0);
    }
    const double x = centre(random), y = centre(random);
    const double a = 1 + linear(random), b = linear(random), c = linear(random), d = 1 + linear(random);
    std::vector<float> out(u.size());
    SampleAffine(image, x, y, a, b, c, d, u.data(), v.data(), u.size(), out.data());
    const int bx = static_cast<int>(std::floor(x)), by = static_cast<int>(std::floor(y));
    const float ox = static_cast<float>(x - bx), oy = static_cast<float>(y - by);
    for (size_t k = 0; k < u.size(); ++k) {
      const float px = ox + static_cast<float>(a) * u[k] + static_cast<float>(b) * v[k];
      const float py = oy + static_cast<float>(c) * u[k] + static_cast<float>(d) * v[k];
      ASSERT_EQ(out[k], Bilinear(image, bx, by, px, py)) << trial << " " << k;
    }

    const int left = 10 + trial % 7, top = 12 + trial % 5;
    const float ax = static_cast<float>(fraction(random)), ay = static_cast<float>(fraction(random));
    std::vector<float> shifted(static_cast<size_t>(side) * side);
    SampleShifted(image, left, top, ax, ay, side, shifted.data());
    for (int j = 0; j < side; ++j) {
      for (int i = 0; i < side; ++i) {
        ASSERT_EQ(shifted[static_cast<size_t>(j * side + i)], Bilinear(image, left + i, top + j, ax, ay))
            << trial << " " << i << " " << j;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
