#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/ImageBuffer.h"
#include "refine/AlignmentKernels.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

size_t Padded(size_t count) { return (count + kKernelLanes - 1) / kKernelLanes * kKernelLanes; }

// The AVX2 build gives bit for bit what the baseline build gives, for every kernel, on random windows,
// warps and planes; near the image's last row and column too, where its byte gathers reach furthest.
TEST(AlignmentKernels, Avx2BuildEqualsTheBaselineBuild) {
  const AlignmentKernels* avx2 = Avx2Kernels();
  if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
  const AlignmentKernels& base = BaselineKernels();
  std::mt19937 random(5);
  const GrayImage image = test::RandomImage(40, 36, random);  // stride 40: rows end where the next begins
  std::uniform_real_distribution<double> linear(-0.45, 0.45), fraction(0, 0.999), unit(-1, 1);
  for (int trial = 0; trial < 300; ++trial) {
    const int radius = 1 + trial % 6, side = 2 * radius + 1;
    const size_t count = static_cast<size_t>(side) * side, padded = Padded(count);
    // Centres from the image's edge to its middle: the template's window with its one-pixel rim, and
    // the warped window (up to 1.3 pixels wider each side) with its neighbours, inside.
    auto pick = [&](int reach, int& x, int& y) {
      x = trial % 3 == 0 ? image.Width() - 1 - reach
                         : std::uniform_int_distribution<int>(reach, image.Width() - 1 - reach)(random);
      y = trial % 5 == 0 ? image.Height() - 1 - reach
                         : std::uniform_int_distribution<int>(reach, image.Height() - 1 - reach)(random);
    };
    int x, y;
    pick(radius + 1, x, y);
    const std::uint8_t* centre = image.Row(y) + x;

    for (const bool affine : {false, true}) {
      std::vector<float> planesA(9 * padded, -1), planesB(9 * padded, -2);
      TemplateSums sumsA, sumsB;
      ASSERT_EQ(base.buildTemplate(centre, image.Stride(), radius, affine, planesA.data(), padded, sumsA),
                avx2->buildTemplate(centre, image.Stride(), radius, affine, planesB.data(), padded, sumsB));
      const size_t used = (affine ? 9 : 3) * padded;
      for (size_t k = 0; k < used; ++k) ASSERT_EQ(planesA[k], planesB[k]) << trial << " " << k;
      ASSERT_EQ(sumsA.xx, sumsB.xx);
      ASSERT_EQ(sumsA.xy, sumsB.xy);
      ASSERT_EQ(sumsA.yy, sumsB.yy);
      for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(sumsA.descentTemplate[i], sumsB.descentTemplate[i]);
        ASSERT_EQ(sumsA.descentSum[i], sumsB.descentSum[i]);
      }
      for (int i = 0; i < 21; ++i) ASSERT_EQ(sumsA.normal[i], sumsB.normal[i]);
    }

    // A shifted window, its top-left sample within the image so that the window and its lower-right
    // neighbours are inside.
    const int left = std::uniform_int_distribution<int>(0, image.Width() - side - 1)(random);
    const int top = std::uniform_int_distribution<int>(0, image.Height() - side - 1)(random);
    const float ax = static_cast<float>(fraction(random)), ay = static_cast<float>(fraction(random));
    std::vector<float> shiftedA(count), shiftedB(count);
    base.sampleShifted(image.Row(top) + left, image.Stride(), ax, ay, side, shiftedA.data());
    avx2->sampleShifted(image.Row(top) + left, image.Stride(), ax, ay, side, shiftedB.data());
    ASSERT_EQ(shiftedA, shiftedB) << trial;

    // An affine window around the centre, any length (the last few lanes too), kept inside the image.
    std::vector<float> u, v;
    for (int j = -radius; j <= radius; ++j) {
      for (int i = -radius; i <= radius; ++i) {
        u.push_back(static_cast<float>(i));
        v.push_back(static_cast<float>(j));
      }
    }
    const float a = static_cast<float>(1 + linear(random) / radius), b = static_cast<float>(linear(random) / radius);
    const float c = static_cast<float>(linear(random) / radius), d = static_cast<float>(1 + linear(random) / radius);
    const float ox = static_cast<float>(0.4 * unit(random)), oy = static_cast<float>(0.4 * unit(random));
    pick(radius + 2, x, y);
    centre = image.Row(y) + x;
    const size_t length = count - static_cast<size_t>(trial % 4);
    std::vector<float> warpedA(length), warpedB(length);
    base.sampleAffine(centre, image.Stride(), ox, oy, a, b, c, d, u.data(), v.data(), length, warpedA.data());
    avx2->sampleAffine(centre, image.Stride(), ox, oy, a, b, c, d, u.data(), v.data(), length, warpedB.data());
    ASSERT_EQ(warpedA, warpedB) << trial;

    std::vector<float> window(padded, 0), planes(6 * padded, 0);
    for (size_t k = 0; k < count; ++k) window[k] = static_cast<float>(255 * unit(random));
    for (float& p : planes) p = static_cast<float>(unit(random));
    double twoA[4], twoB[4], sixA[8], sixB[8];
    base.windowSums2(window.data(), planes.data(), padded, twoA);
    avx2->windowSums2(window.data(), planes.data(), padded, twoB);
    base.windowSums6(window.data(), planes.data(), padded, sixA);
    avx2->windowSums6(window.data(), planes.data(), padded, sixB);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(twoA[i], twoB[i]);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(sixA[i], sixB[i]);
  }
}

}  // namespace
}  // namespace tessaly
