#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "refine/FeatureRefinement.h"
#include "refine/BlockAverage.h"
#include "refine/HalfResolutionRetry.h"
#include "refine/MatchRefinement.h"
#include "refine/ScaleChoice.h"

namespace tessaly {
namespace {

using Intensity = std::function<double(double, double)>;

// An 8-bit image of a continuous intensity, each pixel the value at its centre, rounded.
GrayImage Sample(int width, int height, const Intensity& f) {
  GrayImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.At(x, y) = static_cast<std::uint8_t>(std::clamp(std::lround(f(x, y)), 0L, 255L));
    }
  }
  return image;
}

// A smooth random texture: a sum of plane waves with periods of 8 to 24 pixels in every direction.
Intensity Texture(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), period(8, 24), phase(0, 2 * M_PI);
  struct Wave {
    double kx, ky, phase;
  };
  std::vector<Wave> waves;
  for (int k = 0; k < 8; ++k) {
    const double a = angle(random), w = 2 * M_PI / period(random);
    waves.push_back({w * std::cos(a), w * std::sin(a), phase(random)});
  }
  return [waves](double x, double y) {
    double value = 128;
    for (const Wave& wave : waves) value += 14 * std::sin(wave.kx * x + wave.ky * y + wave.phase);
    return value;
  };
}

Intensity Shifted(const Intensity& f, double dx, double dy) {
  return [f, dx, dy](double x, double y) { return f(x - dx, y - dy); };
}

constexpr int kSize = 64;

struct Shift {
  double dx2, dy2, dx3, dy3;
};

// Whatever x1 became, x2 and x3 keep the true displacement from it.
void ExpectDisplacements(const SubpixelMatch& out, const Shift& s, double tolerance, const std::string& what) {
  const std::string shift = " (shift " + std::to_string(s.dx2) + " " + std::to_string(s.dy2) + " " +
                            std::to_string(s.dx3) + " " + std::to_string(s.dy3) + ")";
  EXPECT_NEAR(out.x[1] - out.x[0], s.dx2, tolerance) << what << shift;
  EXPECT_NEAR(out.y[1] - out.y[0], s.dy2, tolerance) << what << shift;
  EXPECT_NEAR(out.x[2] - out.x[0], s.dx3, tolerance) << what << shift;
  EXPECT_NEAR(out.y[2] - out.y[0], s.dy3, tolerance) << what << shift;
}

// Images 2 and 3 of a square size: the texture moved by the shift's two displacements.
std::pair<GrayImage, GrayImage> ShiftedViews(const Intensity& texture, int size, const Shift& s) {
  return {Sample(size, size, Shifted(texture, s.dx2, s.dy2)), Sample(size, size, Shifted(texture, s.dx3, s.dy3))};
}

// The record of (x1, y1) whose image-2 and image-3 pixels are the shifts cut toward zero: within a
// pixel of the truth, up to one pixel off, as a matcher might give them.
Match TruncatedRecord(int x1, int y1, const Shift& s) {
  return Match(x1, y1, x1 + static_cast<int>(std::trunc(s.dx2)), y1 + static_cast<int>(std::trunc(s.dy2)),
               x1 + static_cast<int>(std::trunc(s.dx3)), y1 + static_cast<int>(std::trunc(s.dy3)));
}

// The image content moves by a known sub-pixel shift from image 1 to images 2 and 3; the records give
// the whole-pixel positions nearest to the truth, or one pixel off, as a matcher might.
TEST(MatchRefinement, RecoversKnownSubpixelShiftsOfATexturedPatch) {
  const Intensity texture = Texture(3);
  const GrayImage image1 = Sample(kSize, kSize, texture);
  const Shift shifts[] = {{0, 0, 0, 0},        {0.25, 0, 0, -0.25},    {-0.4, 0.3, 0.8, 0.6},
                          {0.5, -0.5, -0.5, 0.5}, {0.9, 0.1, 1.6, -0.2}, {-1.3, 0.7, -0.7, 1.4}};
  const struct {
    AlignmentMethod method;
    double tolerance;
  } methods[] = {{AlignmentMethod::Alignment, 0.03}, {AlignmentMethod::Translation, 0.03},
                 // The correlation surface of a 9 x 9 window of this smooth texture is a tilted ridge, no
                 // quadratic over +-1 pixel: its fitted peak is off by up to a third of a pixel, even
                 // where nothing moved. That is why it is not the default.
                 {AlignmentMethod::Parabola, 0.4}};
  for (const Shift& s : shifts) {
    const auto [image2, image3] = ShiftedViews(texture, kSize, s);
    const int x1 = 30, y1 = 33;
    const Match match = TruncatedRecord(x1, y1, s);
    for (const auto& m : methods) {
      for (const bool refineFeature : {false, true}) {
        RefinementParameters parameters;
        parameters.method = m.method;
        parameters.refineFeature = refineFeature;
        SubpixelMatch out;
        ASSERT_TRUE(RefineMatch(image1, image2, image3, match, parameters, out))
            << s.dx2 << " " << s.dy2 << " method " << static_cast<int>(m.method);
        ExpectDisplacements(out, s, m.tolerance, "method " + std::to_string(static_cast<int>(m.method)));
        if (!refineFeature) {
          EXPECT_EQ(out.x[0], x1);
          EXPECT_EQ(out.y[0], y1);
        } else {
          EXPECT_LE(std::abs(out.x[0] - x1), 0.5);
          EXPECT_LE(std::abs(out.y[0] - y1), 0.5);
        }
      }
    }
  }
}

// Images whose texture is S times coarser than that of the table above, refined on averages of S x S
// pixels (--subpixel-scale S): the same window radius in blocks covers the same texture. Without a shift
// nothing moves (a slip in the blocks' pixel convention would move it by half a pixel or more); known
// shifts, from records one or two pixels off the truth, come back to 0.075 S pixels (the alignment stops
// on steps counted in blocks).
TEST(MatchRefinement, RecoversKnownShiftsOnBlockAveragesOfACoarserTexture) {
  constexpr int kLarge = 160;
  const Shift shifts[] = {{0, 0, 0, 0}, {0.5, -0.25, -0.75, 0.4}, {1.3, 0.7, -1.6, 1.2}, {-2.4, 1.9, 2.2, -2.6}};
  for (const int scale : {2, 4}) {
    const Intensity fine = Texture(21);
    const Intensity texture = [fine, scale](double x, double y) { return fine(x / scale, y / scale); };
    const GrayImage image1 = Sample(kLarge, kLarge, texture);
    for (const Shift& s : shifts) {
      const auto [image2, image3] = ShiftedViews(texture, kLarge, s);
      const Match match = TruncatedRecord(80, 79, s);
      for (const AlignmentMethod method : {AlignmentMethod::Alignment, AlignmentMethod::Translation}) {
        RefinementParameters parameters;
        parameters.method = method;
        parameters.scale = scale;
        parameters.refineFeature = false;
        SubpixelMatch out;
        ASSERT_TRUE(RefineMatch(image1, image2, image3, match, parameters, out)) << scale << ": " << s.dx2;
        const double tolerance = s.dx2 == 0 ? 0.001 : 0.075 * scale;
        ExpectDisplacements(out, s, tolerance, "scale " + std::to_string(scale));
      }
    }
  }
}

// The scale chosen by consistency with F and T. Cameras side by side along x: x2 on the row of x1, x3
// the transfer 2 x1 - x2 on it too, so image 3 is image 2's shift the other way. A texture with detail of
// a few pixels keeps scale 1; the same texture eight times coarser, with the same little noise (as a
// camera adds), is placed better on blocks and gets a larger scale.
TEST(ScaleChoice, KeepsTheImagesOwnPixelsForFineDetailAndBlocksForCoarse) {
  const std::array<float, 9> F = {0, 0, 0, 0, 0, -1, 0, 1, 0};
  std::array<float, 27> T = {};
  T[0] = 10;
  T[9 + 1] = -10;
  T[9 + 3] = 20;
  T[18 + 2] = -10;
  T[18 + 6] = 20;
  constexpr int kLarge = 200;
  constexpr double kShift = 1.3;
  for (const double coarseness : {0.5, 4.0}) {
    const Intensity fine = Texture(29);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 1.0);
    auto texture = [&](double dx) {
      GrayImage image = Sample(kLarge, kLarge, [&](double x, double y) { return fine((x - dx) / coarseness, y / coarseness); });
      for (int y = 0; y < kLarge; ++y) {
        for (int x = 0; x < kLarge; ++x) {
          image.At(x, y) = static_cast<std::uint8_t>(std::clamp(std::lround(image.At(x, y) + noise(random)), 0L, 255L));
        }
      }
      return image;
    };
    const GrayImage image1 = texture(0), image2 = texture(kShift), image3 = texture(-kShift);
    std::vector<Match> records;
    for (int y = 50; y <= 150; y += 10) {
      for (int x = 50; x <= 150; x += 10) records.emplace_back(x, y, x + 1, y, x - 1, y);
    }
    RefinementParameters parameters;
    parameters.refineFeature = false;
    const ScaledRefinement chosen = RefineAtChosenScale(image1, image2, image3, records, parameters, F, T);
    const ScaleChoice& choice = chosen.choice;
    for (size_t c = 0; c < choice.medians.size(); ++c) ASSERT_TRUE(choice.medians[c].has_value()) << c;
    if (coarseness < 1) {
      EXPECT_EQ(choice.scale, 1) << *choice.medians[0] << " " << *choice.medians[1] << " " << *choice.medians[2];
    } else {
      EXPECT_GT(choice.scale, 1) << *choice.medians[0] << " " << *choice.medians[1] << " " << *choice.medians[2];
    }
    // The result is that of the chosen scale.
    parameters.scale = choice.scale;
    const RefinementResult at = RefineMatches(image1, image2, image3, records, parameters);
    ASSERT_EQ(at.matches.size(), chosen.result.matches.size());
    for (size_t k = 0; k < records.size(); ++k) EXPECT_EQ(at.matches[k].x[1], chosen.result.matches[k].x[1]);
  }
}

// Images 2 and 3 are the texture under known affine maps (foreshortening, shear, rotation). The
// windows are placed the same with and without x1's own sub-pixel offset f; what that offset adds to x2
// and x3 must be f carried through each view's map, A f, and not f itself (under a stretch of 1.25, a
// difference of up to an eighth of a pixel).
TEST(MatchRefinement, TheFeatureOffsetIsCarriedThroughTheForeshortening) {
  const Intensity texture = Texture(5);
  const GrayImage image1 = Sample(kSize, kSize, texture);
  struct Map {
    const char* what;
    double a, b, c, d;  // image 1 -> image k: p -> A (p - centre) + centre
  };
  const Map maps[] = {{"stretched along x", 1.25, 0, 0, 1},
                      {"squeezed along y, sheared", 1, 0.15, 0, 0.8},
                      {"rotated 8 degrees", 0.990, -0.139, 0.139, 0.990}};
  const double cx = 31.3, cy = 32.6;
  auto warped = [&](const Map& m) {  // image k at p is the texture at the inverse map of p
    const double det = m.a * m.d - m.b * m.c;
    return Sample(kSize, kSize, [&, m, det](double x, double y) {
      const double u = x - cx, v = y - cy;
      return texture(cx + (m.d * u - m.b * v) / det, cy + (-m.c * u + m.a * v) / det);
    });
  };
  int telling = 0;  // points where adding f unchanged would be off by half as much again as the tolerance
  for (const Map& m2 : maps) {
    const Map& m3 = maps[(&m2 - maps + 1) % 3];
    const GrayImage image2 = warped(m2), image3 = warped(m3);
    for (int y1 = 28; y1 <= 36; ++y1) {
      for (int x1 = 27; x1 <= 35; ++x1) {
        auto pixel = [&](const Map& m, double k) {
          const double u = x1 - cx, v = y1 - cy;
          return static_cast<int>(std::lround(k == 0 ? m.a * u + m.b * v + cx : m.c * u + m.d * v + cy));
        };
        const Match match(x1, y1, pixel(m2, 0), pixel(m2, 1), pixel(m3, 0), pixel(m3, 1));
        RefinementParameters atPixel;
        atPixel.refineFeature = false;
        SubpixelMatch with, without;
        if (!RefineMatch(image1, image2, image3, match, RefinementParameters{}, with)) continue;
        ASSERT_TRUE(RefineMatch(image1, image2, image3, match, atPixel, without));
        const double fx = with.x[0] - x1, fy = with.y[0] - y1;
        for (const auto& [k, m] : {std::pair<int, const Map&>{1, m2}, std::pair<int, const Map&>{2, m3}}) {
          const double carriedX = m.a * fx + m.b * fy, carriedY = m.c * fx + m.d * fy;
          EXPECT_NEAR(with.x[k] - without.x[k], carriedX, 0.04) << m.what << " at " << x1 << " " << y1;
          EXPECT_NEAR(with.y[k] - without.y[k], carriedY, 0.04) << m.what << " at " << x1 << " " << y1;
          telling += std::max(std::abs(carriedX - fx), std::abs(carriedY - fy)) > 0.06 ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GE(telling, 20);
}

TEST(MatchRefinement, AFailingRecordKeepsItsIntegerPositionAndIsCounted) {
  const Intensity texture = Texture(7);
  const GrayImage image = Sample(kSize, kSize, texture);
  const GrayImage flat = Sample(kSize, kSize, [](double, double) { return 90.0; });
  // Ten pixels away: beyond the reach of the full resolution (two pixels) and of half resolution (four).
  const GrayImage far = Sample(kSize, kSize, Shifted(texture, 10, 0));
  struct Case {
    const char* what;
    const GrayImage& image3;
    Match match;
  };
  const Case cases[] = {
      {"image-1 window leaves the image", image, Match(3, 30, 3, 30, 3, 30)},
      {"image-2 window leaves the image", image, Match(30, 30, kSize - 4, 30, 30, 30)},
      {"image-3 window leaves the image", image, Match(30, 30, 30, 30, 30, kSize - 2)},
      {"no contrast in image 3", flat, Match(30, 30, 30, 30, 30, 30)},
      {"true position ten pixels away", far, Match(30, 30, 30, 30, 30, 30)},
  };
  std::vector<Match> records = {Match(30, 30, 30, 30, 30, 30)};  // one that succeeds
  for (const Case& c : cases) {
    SubpixelMatch out;
    for (const AlignmentMethod method :
         {AlignmentMethod::Alignment, AlignmentMethod::Translation, AlignmentMethod::Parabola}) {
      RefinementParameters parameters;
      parameters.method = method;
      EXPECT_FALSE(RefineMatch(image, image, c.image3, c.match, parameters, out)) << c.what;
      for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(out.x[v], c.match.x[v]) << c.what;
        EXPECT_EQ(out.y[v], c.match.y[v]) << c.what;
      }
    }
  }
  // Through RefineMatches: the failures are flagged and counted, the order kept.
  records.push_back(Match(3, 30, 3, 30, 3, 30));
  records.push_back(Match(31, 29, 31, 29, 31, 29));
  const RefinementResult result = RefineMatches(image, image, image, records, RefinementParameters{});
  ASSERT_EQ(result.matches.size(), 3u);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.refined, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(result.matches[1].x[0], 3);
  EXPECT_NEAR(result.matches[2].x[1] - result.matches[2].x[0], 0, 1e-3);  // same image: zero disparity
}

// Records whose whole pixels lie two to three and a half pixels from the truth in image 2 or 3, as a
// matcher's may on large or soft images: beyond the full resolution's reach, so without the retry the
// record fails; with it, half resolution brings the window near and full resolution finishes it.
TEST(MatchRefinement, PositionsBeyondTheFullResolutionsReachAreFoundAtHalfResolution) {
  const Intensity texture = Texture(5);
  const GrayImage image1 = Sample(kSize, kSize, texture);
  const Shift shifts[] = {{3.3, -0.4, 0.2, 2.6}, {-2.7, 2.2, -3.4, -1.1}, {1.5, 3.1, 2.8, 0.3}, {0.4, 0.6, -2.5, -2.9}};
  for (const Shift& s : shifts) {
    const auto [image2, image3] = ShiftedViews(texture, kSize, s);
    const Match match(31, 30, 31, 30, 31, 30);
    for (const AlignmentMethod method : {AlignmentMethod::Alignment, AlignmentMethod::Translation}) {
      RefinementParameters parameters;
      parameters.method = method;
      parameters.refineFeature = false;
      parameters.halfResolutionRetry = false;
      SubpixelMatch out;
      EXPECT_FALSE(RefineMatch(image1, image2, image3, match, parameters, out)) << s.dx2 << " " << s.dy2;
      parameters.halfResolutionRetry = true;
      ASSERT_TRUE(RefineMatch(image1, image2, image3, match, parameters, out)) << s.dx2 << " " << s.dy2;
      ExpectDisplacements(out, s, 0.05, "method " + std::to_string(static_cast<int>(method)));
    }
  }
}

// The correlation at a sub-pixel position, which the half-resolution retry compares with the record's
// own pixel: highest at the true shift, -2 where the window leaves the image.
TEST(WindowTemplate, CorrelationAtASubpixelPositionPeaksAtTheTrueShift) {
  const Intensity texture = Texture(11);
  const GrayImage image1 = Sample(kSize, kSize, texture);
  const GrayImage image2 = Sample(kSize, kSize, Shifted(texture, 0.4, -0.3));
  const WindowTemplate window(image1, 30, 30, 4, AlignmentMethod::Alignment);
  ASSERT_TRUE(window.Valid());
  const double atTruth = window.CorrelationAt(image2, 30.4, 29.7);
  EXPECT_GT(atTruth, 0.999);
  for (const auto& [x, y] : {std::pair{30.0, 30.0}, {30.0, 29.0}, {31.0, 30.0}, {30.8, 29.7}, {30.4, 30.2}}) {
    EXPECT_LT(window.CorrelationAt(image2, x, y), atTruth) << x << " " << y;
  }
  EXPECT_EQ(window.CorrelationAt(image2, 4.5, 30), -2.0);
  EXPECT_EQ(window.CorrelationAt(image2, 30, kSize - 4.5), -2.0);
  EXPECT_EQ(window.CorrelationAt(image2, 1e300, 30), -2.0);
}

// Pixel i of the patch around x averages the f columns from x - f/2 + f (i - c), c the patch's index
// of x's block, and only whole blocks inside the image are kept. On the ramp x + y every block's mean
// is a whole number: the ramp at the block's centre, (x + f (i - c) - 1/2, y + f (j - c) - 1/2).
TEST(BlockAverage, PatchPixelsAverageTheBlocksAroundThePoint) {
  GrayImage ramp(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) ramp.At(x, y) = static_cast<std::uint8_t>(x + y);
  }
  const struct {
    int factor, x, y, width, height, centreX, centreY;
  } cases[] = {
      {2, 30, 33, 11, 11, 5, 5},              // inside: five blocks on each side
      {2, 3, 2, 7, 6, 1, 0},                  // left and top: one block, then none, before the point
      {2, kSize - 1, kSize - 2, 6, 6, 5, 5},  // right and bottom: none after the point
      {2, 1, 1, 6, 6, 0, 0},                  // the first block of the image holds the point
      {4, 30, 33, 11, 11, 5, 5},              // inside: columns 28-31 and rows 31-34 hold the point
      {4, 2, 5, 6, 6, 0, 0},                  // columns 0-3 and rows 3-6: no whole block before
      {4, kSize - 2, kSize - 2, 6, 6, 5, 5},  // the last block, columns 60-63, holds x
  };
  for (const auto& c : cases) {
    const BlockPatch patch = AverageAround(ramp, c.x, c.y, 5, c.factor);
    ASSERT_EQ(patch.image.Width(), c.width) << c.factor << ": " << c.x << " " << c.y;
    ASSERT_EQ(patch.image.Height(), c.height) << c.factor << ": " << c.x << " " << c.y;
    EXPECT_EQ(patch.x, c.centreX) << c.factor << ": " << c.x << " " << c.y;
    EXPECT_EQ(patch.y, c.centreY) << c.factor << ": " << c.x << " " << c.y;
    for (int j = 0; j < patch.image.Height(); ++j) {
      for (int i = 0; i < patch.image.Width(); ++i) {
        const int expected = c.x + c.factor * (i - c.centreX) + c.y + c.factor * (j - c.centreY) - 1;
        ASSERT_EQ(patch.image.At(i, j), expected) << c.factor << ": " << c.x << " " << c.y << " at " << i << " " << j;
      }
    }
  }
  EXPECT_TRUE(AverageAround(ramp, 0, 30, 5, 2).image.Empty());  // column 0 has no left neighbour in its block
  EXPECT_TRUE(AverageAround(ramp, 30, kSize, 5, 2).image.Empty());
  EXPECT_TRUE(AverageAround(ramp, 1, 30, 5, 4).image.Empty());      // x's block would start at column -1
  EXPECT_TRUE(AverageAround(ramp, kSize - 1, 30, 5, 4).image.Empty());  // and end at column 64
  EXPECT_TRUE(AverageAround(ramp, 30, 30, 5, 3).image.Empty());     // an odd factor has no centre pixel
}

// Images 2 and 3 are aligned step by step in turn; each must end exactly where aligning it alone ends,
// whichever way each one goes (converged, finished by translation after a failed affine stage, failed),
// and a failure in one must not stop the other.
TEST(MatchRefinement, LocatingInBothImagesAtOnceEqualsLocatingInEach) {
  const Intensity texture = Texture(13);
  const GrayImage image1 = Sample(kSize, kSize, texture);
  // Image 2 shifted, image 3 shifted and scaled by 1.25 around the middle (some affine stages fail).
  const GrayImage image2 = Sample(kSize, kSize, Shifted(texture, 0.4, -0.7));
  const GrayImage image3 = Sample(kSize, kSize, [&](double x, double y) {
    return texture(32 + (x - 32) / 1.25 - 0.3, 32 + (y - 32) / 1.25 + 0.6);
  });
  std::mt19937 random(17);
  std::uniform_int_distribution<int> position(2, kSize - 3), jitter(-1, 1);
  int counts[4] = {0, 0, 0, 0};  // located, not located; second template valid, invalid
  for (const AlignmentMethod method :
       {AlignmentMethod::Alignment, AlignmentMethod::Translation, AlignmentMethod::Parabola}) {
    for (int trial = 0; trial < 150; ++trial) {
      const int x = position(random), y = position(random);
      const WindowTemplate window(image1, x, y, 4, method);
      if (!window.Valid()) continue;
      const int x2 = x + jitter(random), y2 = y + jitter(random), x3 = x + jitter(random), y3 = y + jitter(random);
      std::optional<WindowPlacement> in2, in3;
      window.LocateBoth(image2, x2, y2, image3, x3, y3, in2, in3);
      const std::optional<WindowPlacement> alone2 = window.Locate(image2, x2, y2);
      const std::optional<WindowPlacement> alone3 = window.Locate(image3, x3, y3);
      ASSERT_EQ(in2.has_value(), alone2.has_value()) << trial;
      ASSERT_EQ(in3.has_value(), alone3.has_value()) << trial;
      if (in2) {
        EXPECT_EQ(in2->dx, alone2->dx);
        EXPECT_EQ(in2->dy, alone2->dy);
      }
      if (in3) {
        EXPECT_EQ(in3->dx, alone3->dx);
        EXPECT_EQ(in3->dy, alone3->dy);
      }
      ++counts[in2 ? 0 : 1];
      ++counts[in3 ? 0 : 1];

      // Two templates at once, the second anywhere (at times invalid: flat or at the rim), equal each
      // one's LocateBoth.
      const int ox = std::uniform_int_distribution<int>(0, kSize - 1)(random);
      const int oy = std::uniform_int_distribution<int>(0, kSize - 1)(random);
      const WindowTemplate other(image1, ox, oy, 4, method);
      WindowTemplate::BothImages first{&image2, x2, y2, &image3, x3, y3, {}, {}};
      WindowTemplate::BothImages second{&image2, ox + jitter(random), oy + jitter(random), &image3, ox, oy, {}, {}};
      std::optional<WindowPlacement> other2, other3;
      other.LocateBoth(image2, second.x2, second.y2, image3, second.x3, second.y3, other2, other3);
      const bool firstIsSecond = trial % 2 == 0;  // the valid template in either place
      if (firstIsSecond) {
        WindowTemplate::LocateBothForTwo(window, first, other, second);
      } else {
        WindowTemplate::LocateBothForTwo(other, second, window, first);
      }
      using Found = std::optional<WindowPlacement>;
      const std::pair<Found, Found> together[4] = {
          {first.in2, in2}, {first.in3, in3}, {second.in2, other2}, {second.in3, other3}};
      for (const auto& [atOnce, alone] : together) {
        ASSERT_EQ(atOnce.has_value(), alone.has_value()) << trial;
        if (atOnce) {
          EXPECT_EQ(atOnce->dx, alone->dx) << trial;
          EXPECT_EQ(atOnce->dy, alone->dy) << trial;
        }
      }
      ++counts[other.Valid() ? 2 : 3];
    }
  }
  EXPECT_GT(counts[0], 100);
  EXPECT_GT(counts[1], 20);
  EXPECT_GT(counts[2], 100);
  EXPECT_GT(counts[3], 10);
}

TEST(MatchRefinement, RecordOrderAndValuesDoNotDependOnTheSplitIntoChunks) {
  const Intensity texture = Texture(11);
  const GrayImage image1 = Sample(200, 200, texture), image2 = Sample(200, 200, Shifted(texture, 0.3, -0.6));
  std::vector<Match> records;
  for (int k = 0; k < 2000; ++k) records.emplace_back(8 + k % 180, 8 + (k * 7) % 180, 8 + k % 180, 8 + (k * 7) % 180 - 1,
                                                      8 + k % 180, 8 + (k * 7) % 180);
  const RefinementResult all = RefineMatches(image1, image2, image1, records, RefinementParameters{});
  for (size_t k = 0; k < records.size(); ++k) {
    SubpixelMatch one;
    EXPECT_EQ(RefineMatch(image1, image2, image1, records[k], RefinementParameters{}, one), all.refined[k]);
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(one.x[v], all.matches[k].x[v]);
      EXPECT_EQ(one.y[v], all.matches[k].y[v]);
    }
  }
}

// Records anywhere in images of any size, the image edges included, where windows and half-resolution
// patches are cut short: nothing is read outside an image (the sanitizer build checks), a refined
// record moves at most four pixels and x1's carried offset, and a failed one keeps its exact pixels.
TEST(MatchRefinement, RecordsAtTheEdgesOfImagesOfAnySizeStayWithinReach) {
  std::mt19937 random(17);
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {3, 40}, {40, 3}, {12, 9}, {23, 31}, {64, 48}, {96, 80}};
  for (const auto& size : sizes) {
    const Intensity texture = Texture(static_cast<unsigned>(size.width * 100 + size.height));
    const GrayImage image1 = Sample(size.width, size.height, texture);
    const GrayImage image2 = Sample(size.width, size.height, Shifted(texture, 1.7, -2.2));
    const GrayImage image3 = Sample(size.width, size.height, Shifted(texture, -2.6, 0.8));
    // x2 and x3 near the truth, up to three pixels off it (some within the full resolution's reach,
    // some only within half resolution's, some beyond), kept inside the image.
    std::uniform_int_distribution<int> column(0, size.width - 1), row(0, size.height - 1), off(-3, 3);
    auto x = [&](int value) { return std::clamp(value, 0, size.width - 1); };
    auto y = [&](int value) { return std::clamp(value, 0, size.height - 1); };
    std::vector<Match> records;
    for (int k = 0; k < 400; ++k) {
      const int x1 = column(random), y1 = row(random);
      records.emplace_back(x1, y1, x(x1 + 2 + off(random)), y(y1 - 2 + off(random)), x(x1 - 3 + off(random)),
                           y(y1 + 1 + off(random)));
    }
    for (const AlignmentMethod method :
         {AlignmentMethod::Alignment, AlignmentMethod::Translation, AlignmentMethod::Parabola}) {
      RefinementParameters parameters;
      parameters.method = method;
      const RefinementResult result = RefineMatches(image1, image2, image3, records, parameters);
      for (size_t k = 0; k < records.size(); ++k) {
        for (int v = 0; v < 3; ++v) {
          const double dx = result.matches[k].x[v] - records[k].x[v], dy = result.matches[k].y[v] - records[k].y[v];
          if (!result.refined[k]) {
            ASSERT_EQ(dx, 0);
            ASSERT_EQ(dy, 0);
          }
          ASSERT_LE(std::abs(dx), 5.0) << size.width << " x " << size.height << ", record " << k;
          ASSERT_LE(std::abs(dy), 5.0) << size.width << " x " << size.height << ", record " << k;
        }
      }
    }
  }
}

// A Gaussian blob is a corner for the minimum-eigenvalue response, with its peak at the blob's
// centre; a blurred step edge is not, and moves across the edge only.
TEST(FeatureRefinement, FindsTheSubpixelPeakOfACornerAndOfAnEdge) {
  const double bx = 20.3, by = 15.65;
  const GrayImage blob = Sample(40, 32, [&](double x, double y) {
    return 40 + 180 * std::exp(-((x - bx) * (x - bx) + (y - by) * (y - by)) / (2 * 2.5 * 2.5));
  });
  // The response has its ring of maxima around the centre; the pixel nearest the centre is the peak
  // only when the response there is a maximum. Check the fit from the detector's integer maximum.
  const std::optional<SubpixelOffset> corner = RefineFeaturePoint(blob, 20, 16);
  ASSERT_TRUE(corner);
  EXPECT_LE(std::abs(corner->dx), 0.5);
  EXPECT_LE(std::abs(corner->dy), 0.5);

  const double edge = 30.3;
  const GrayImage step = Sample(60, 40, [&](double x, double) { return 60 + 120 * 0.5 * (1 + std::erf((x - edge) / 1.2)); });
  const std::optional<SubpixelOffset> across = RefineFeaturePoint(step, 30, 20);
  ASSERT_TRUE(across);
  EXPECT_NEAR(30 + across->dx, edge, 0.1);
  EXPECT_NEAR(across->dy, 0, 1e-9);

  EXPECT_FALSE(RefineFeaturePoint(step, 2, 20));  // the 7 x 7 neighbourhood leaves the image
  EXPECT_FALSE(RefineFeaturePoint(Sample(20, 20, [](double, double) { return 77.0; }), 10, 10));  // flat
}

}  // namespace
}  // namespace tessaly
