/*
 * Compares the integer form of window correlation with the matcher's float scores, and the matcher
 * with a plain reference scan. Window pairs are drawn side by side in one image and scored both
 * ways, which checks the error bound; batched integer sums and squares of coefficients are then
 * held against the same values computed one at a time. The last tests give a Matches object its
 * shift geometry first, run the reference and the matcher on the same input, and compare the whole
 * record lists, order included. The generators have fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "matching/CorrelationBound.h"
#include "matching/MatchingScenes.h"
#include "matching/Matches.h"
#include "matching/SearchSquareBound.h"
#include "matching/WindowCorrelation.h"
#include "matching/reference/CorrelationMatchingReference.h"

namespace tessaly {
namespace {

// The matcher's single-precision score of the windows around (xa, ya) in a and (xb, yb) in b.
float FloatScore(const GrayImage& a, int xa, int ya, const GrayImage& b, int xb, int yb, int r) {
  // A radius r means a side of 2r + 1: r = 3 gives 7 x 7 = 49 pixels.
  const int area = (2 * r + 1) * (2 * r + 1);
  std::vector<float> wa(static_cast<size_t>(area)), wb(static_cast<size_t>(area));
  const WindowStatistics sa = ZeroMeanWindowWithStatistics(a, xa, ya, r, wa.data());
  const WindowStatistics sb = ZeroMeanWindowWithStatistics(b, xb, yb, r, wb.data());
  return CorrelationScore(CrossSum(wa.data(), wb.data(), area), sa.sumSquares, sb.sumSquares);
}

// Pixels and sums come from one IntegerWindow call and describe the same window, so they are kept
// together.
struct IntegerForm {
  std::vector<std::int16_t> pixels;
  IntegerWindowSums sums;
};

// The buffer has the length BoundedWindowLength gives, which need not be the area. Callers pass
// the buffer's size to the cross sums and the true area to CorrelationCoefficient; the two must
// not be swapped.
IntegerForm Integer(const GrayImage& image, int x, int y, int r) {
  IntegerForm form;
  form.pixels.resize(static_cast<size_t>(BoundedWindowLength((2 * r + 1) * (2 * r + 1))));
  form.sums = IntegerWindow(image, x, y, r, form.pixels.data());
  return form;
}

// Pairs of windows of the kinds where float rounding is largest: low contrast on a high mean, one
// pixel off a flat window, near-equal and near-opposite windows, and plain noise.
GrayImage PairImage(int kind, int side, std::mt19937& random) {
  // Two windows stand next to each other and fill the image exactly. For r = 1 the side is 3, the
  // image 6 x 3, and the centres are (1, 1) and (4, 1).
  GrayImage image(2 * side, side);
  std::uniform_int_distribution<int> any(0, 255), high(250, 255), coin(0, 1), pixel(0, side * side - 1);
  // Both are drawn once per image: the flat kinds need one level for the whole window and a single
  // deviating pixel.
  const int base = any(random), offPixel = pixel(random);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Every pixel starts as noise; the kinds below overwrite what they need, and the default
      // keeps both values.
      int a = any(random), b = any(random);
      switch (kind) {
        case 0: a = high(random), b = high(random); break;
        // Only the levels base and base + 1 occur. With base 255 both are cut to 255 and the
        // windows are flat, one way to reach the case without contrast.
        case 1: a = std::min(255, base + coin(random)), b = std::min(255, base + coin(random)); break;
        // The odd pixel has the same value in both windows: base 100 gives 100 and 155 around a
        // shared 101. The step goes towards the middle of the range, so it never leaves 0 to 255.
        // For base 127 or 128 the shared value equals the second window's level, which makes that
        // window flat.
        case 2: a = base, b = 255 - base; if (y * side + x == offPixel) a = b = base < 128 ? base + 1 : base - 1; break;
        case 3: b = std::clamp(a + coin(random), 0, 255); break;
        // An exact mirror image, whose coefficient is -1.
        case 4: b = 255 - a; break;
        default: break;
      }
      image.At(x, y) = static_cast<std::uint8_t>(a);
      image.At(side + x, y) = static_cast<std::uint8_t>(b);
    }
  }
  return image;
}

TEST(CorrelationBound, FloatScoresLieWithinTheBoundOfTheExactCoefficient) {
  std::mt19937 random(5);
  double worst = 0.0;
  for (int r : {1, 2, 4, 7, 12, 31}) {
    const int side = 2 * r + 1;
    // Sixty trials over six kinds give ten pairs of each kind for every radius.
    for (int trial = 0; trial < 60; ++trial) {
      const GrayImage image = PairImage(trial % 6, side, random);
      const float f = FloatScore(image, r, r, image, side + r, r, r);
      const IntegerForm a = Integer(image, r, r, r), b = Integer(image, side + r, r, r);
      const int length = static_cast<int>(a.pixels.size());
      const double exact = CorrelationCoefficient(IntegerCrossSum(a.pixels.data(), b.pixels.data(), length),
                                                  side * side, a.sums, b.sums);
      // An inverse norm of 0 marks a window without contrast. Both scores must then be NaN, and
      // the pair is left out of the error check, since no comparison with NaN holds.
      if (a.sums.inverseNorm == 0.0 || b.sums.inverseNorm == 0.0) {
        EXPECT_TRUE(std::isnan(f)) << "a window without contrast scores nothing";
        EXPECT_TRUE(std::isnan(exact));
        continue;
      }
      const double error = std::abs(static_cast<double>(f) - exact);
      EXPECT_LE(error, CorrelationScoreErrorBound(side * side)) << "r " << r << " kind " << trial % 6;
      // The error is kept as a share of its bound, so that radii with different bounds can be
      // compared.
      worst = std::max(worst, error / CorrelationScoreErrorBound(side * side));
    }
  }
  EXPECT_GT(worst, 0.0);  // the float scores do round
}

TEST(CorrelationBound, CrossSumsFourAtOnceAndSquareCoefficientsEqualOneByOne) {
  std::mt19937 random(9);
  const GrayImage image = scenes::MakeImage(90, 70, scenes::Texture::kLevels, random);
  std::uniform_int_distribution<int> px(8, 81), py(8, 61);
  for (int r : {1, 3, 4, 7}) {
    const IntegerForm own = Integer(image, px(random), py(random), r);
    const int length = static_cast<int>(own.pixels.size()), area = (2 * r + 1) * (2 * r + 1);
    IntegerForm others[4];
    const std::int16_t* pointers[4];
    std::int32_t four[4];
    for (int l = 0; l < 4; ++l) {
      others[l] = Integer(image, px(random), py(random), r);
      pointers[l] = others[l].pixels.data();
    }
    // Both settings of the flag must give the same four sums, each equal to the sum of its window
    // computed alone.
    for (const bool wide : {true, false}) {
      IntegerCrossSums4(own.pixels.data(), pointers, length, four, wide);
      for (int l = 0; l < 4; ++l) EXPECT_EQ(four[l], IntegerCrossSum(own.pixels.data(), pointers[l], length));
    }
    // Radii without square coefficients are checked for their cross sums only.
    if (!SquareCoefficientsAvailable(r)) continue;
    const int left = px(random) - 1, top = py(random) - 1, columns = 3, rows = 5;
    std::vector<double> square(static_cast<size_t>(columns * rows));
    SquareCoefficients(WindowRows(own.pixels.data(), r), own.sums, image, left, top, columns, rows, r, square.data());
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        const IntegerForm at = Integer(image, left + i, top + j, r);
        // Results are stored row by row: with 3 columns, i = 2 and j = 1 is entry 5, the window
        // centred at (left + 2, top + 1). The doubles are compared for equality, not closeness, so
        // both ways must round alike.
        EXPECT_EQ(square[static_cast<size_t>(j * columns + i)],
                  CorrelationCoefficient(IntegerCrossSum(own.pixels.data(), at.pixels.data(), length), area, own.sums,
                                         at.sums));
      }
    }
  }
}

// Thresholds placed exactly at the float score of a matched pair and one float either side of it:
// the candidates the bound skips must be those the scan rejects.
TEST(CorrelationBound, MatcherAgreesWithThePlainScanAtThresholdsOnTheScores) {
  std::mt19937 random(21);
  const int width = 150, height = 110, shift = 7, r = 3, s = 2;
  for (const scenes::Texture texture : {scenes::Texture::kLevels, scenes::Texture::kBlobs}) {
    const GrayImage image1 = scenes::MakeImage(width, height, texture, random);
    GrayImage image2 = scenes::Shifted(image1, shift);
    const GrayImage image3 = scenes::Shifted(image1, -shift);
    std::uniform_int_distribution<int> pick(0, 2), noise(-20, 20);
    for (int y = 0; y < height; ++y)  // partners differ, so that their scores round
      for (int x = 0; x < width; ++x)
        if (pick(random) == 0) image2.At(x, y) = static_cast<std::uint8_t>(std::clamp(image2.At(x, y) + noise(random), 0, 255));
    const FeaturePointList list1 = scenes::RandomPoints(width, height, 300, random);
    const FeaturePointList list2 = scenes::PartnerPoints(list1, width, height, shift, 100, random);
    Matches matches;
    scenes::SetShiftGeometry(matches, random, 0.0f);
    // A first scan at threshold 0 supplies real matched pairs, whose scores then serve as
    // thresholds.
    const std::vector<Match> records =
        reference::MatchByCorrelation(matches, image1, image2, image3, list1, list2, r, 0.0f, 2.0f, s);
    // The loop below reads the first 40 records, so there must be at least that many.
    ASSERT_GT(records.size(), 40u);
    for (size_t k = 0; k < 40; ++k) {
      const Match& m = records[k];
      const float score = FloatScore(image1, m.x[0], m.y[0], image2, m.x[1], m.y[1], r);
      // Neighbouring floats around the score leave no slack: a bound even slightly too tight would
      // drop a candidate that the scan still accepts.
      for (const float t : {std::nextafter(score, -2.0f), score, std::nextafter(score, 2.0f)}) {
        const std::vector<Match> expected =
            reference::MatchByCorrelation(matches, image1, image2, image3, list1, list2, r, t, 2.0f, s);
        matches.MatchByCorrelation(image1, image2, image3, list1, list2, r, t, 2.0f, s);
        // The same object is used for every threshold, so equality also requires each call to
        // replace the records of the one before.
        ASSERT_EQ(matches.Records(), expected) << "threshold " << t;
      }
    }
  }
}

// A window without contrast scores 0 / 0, which passes no threshold, however low: flat windows in
// images 1, 2 and 3 must take no part, as in the scan.
TEST(CorrelationBound, WindowsWithoutContrastPassNoThreshold) {
  std::mt19937 random(3);
  const int width = 120, height = 80;
  GrayImage image1 = scenes::MakeImage(width, height, scenes::Texture::kBlobs, random);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image1.At(x, y) = 90;  // the left half flat
  // Images 2 and 3 unrelated to image 1, so that the best scores are low and a flat window taken for
  // a score would win pairs.
  GrayImage image2 = scenes::MakeImage(width, height, scenes::Texture::kBlobs, random);
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) image2.At(x, y) = 140;  // the right half flat
  const GrayImage image3 = scenes::MakeImage(width, height, scenes::Texture::kBlobs, random);
  const FeaturePointList list1 = scenes::RandomPoints(width, height, 200, random);
  const FeaturePointList list2 = scenes::RandomPoints(width, height, 200, random);
  Matches matches;
  scenes::SetShiftGeometry(matches, random, 0.0f);
  // A correlation coefficient is never below -1, so at -3 every window with contrast passes and
  // only the missing contrast can keep a pair out.
  for (const float t : {0.5f, -0.5f, -1.0f, -3.0f}) {
    const std::vector<Match> expected =
        reference::MatchByCorrelation(matches, image1, image2, image3, list1, list2, 2, t, 2.0f, 2);
    matches.MatchByCorrelation(image1, image2, image3, list1, list2, 2, t, 2.0f, 2);
    ASSERT_EQ(matches.Records(), expected) << "threshold " << t;
  }
}

}  // namespace
}  // namespace tessaly
