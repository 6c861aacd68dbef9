// The montage of three views with their matches and the histogram of the match errors.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "evaluation/ErrorHistogram.h"
#include "evaluation/MatchMontage.h"

namespace tessaly {
namespace {

GrayImage Plain(int width, int height, unsigned char level) {
  GrayImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.At(x, y) = level;
  }
  return image;
}

cv::Vec3b Pixel(const cv::Mat& picture, int x, int y) { return picture.at<cv::Vec3b>(y, x); }
bool Gray(const cv::Vec3b& c, int level) { return c[0] == level && c[1] == level && c[2] == level; }

// The colour's strongest channel is the pixel's: a half-transparent line over gray keeps its hue.
bool Leans(const cv::Vec3b& c, const cv::Scalar& colour) {
  int strongest = 0;
  for (int i = 1; i < 3; ++i) {
    if (colour[i] > colour[strongest]) strongest = i;
  }
  for (int i = 0; i < 3; ++i) {
    if (i != strongest && c[i] + 20 > c[strongest]) return false;
  }
  return true;
}

std::vector<Match> RandomMatches(size_t count, int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Match> matches;
  for (size_t i = 0; i < count; ++i) {
    const int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
    matches.push_back(Match(x, y, x, y, x, y));
  }
  return matches;
}

TEST(MatchMontage, PutsTheViewsSideBySideAndJoinsTheMatchPoints) {
  const GrayImage a = Plain(40, 30, 10), b = Plain(50, 36, 20), c = Plain(30, 20, 30);
  const std::vector<Match> matches = {Match(5, 5, 10, 6, 20, 10)};
  const MatchMontage montage = DrawMatchMontage(a, b, c, matches);
  ASSERT_EQ(montage.picture.type(), CV_8UC3);
  EXPECT_EQ(montage.picture.cols, 120);
  EXPECT_GT(montage.picture.rows, 36);  // the tallest view, and the caption below
  EXPECT_EQ(montage.scale, 1.0);
  // Each view's own gray where no mark passes; black below the shorter views.
  EXPECT_TRUE(Gray(Pixel(montage.picture, 35, 25), 10));
  EXPECT_TRUE(Gray(Pixel(montage.picture, 85, 30), 20));
  EXPECT_TRUE(Gray(Pixel(montage.picture, 115, 15), 30));
  EXPECT_TRUE(Gray(Pixel(montage.picture, 100, 30), 0));
  // The line from x1 = (5, 5) to x2 = (40 + 10, 6) is coloured along its way.
  const cv::Vec3b middle = Pixel(montage.picture, 27, 5);
  EXPECT_FALSE(middle[0] == middle[1] && middle[1] == middle[2]);
  EXPECT_EQ(montage.caption.front(), "1 match drawn");
}

TEST(MatchMontage, ColoursByErrorWithAScale) {
  const GrayImage a = Plain(40, 40, 100);
  const std::vector<Match> matches = {Match(5, 10, 5, 10, 5, 10), Match(5, 30, 5, 30, 5, 30)};
  const std::vector<MatchError> errors = {{true, 0.2, 0.5, std::nullopt}, {true, 0.1, 9.0, std::nullopt}};
  const MatchMontage montage = DrawMatchMontage(a, a, a, matches, &errors);
  const MatchMontage plain = DrawMatchMontage(a, a, a, matches);
  EXPECT_GT(montage.picture.rows, plain.picture.rows);  // the colour scale below the caption
  // Matches with x1 = x2 = x3: each line runs straight across, in the colour of its larger error.
  EXPECT_TRUE(Leans(Pixel(montage.picture, 60, 10), ErrorColour(errors[0], 2)));
  EXPECT_TRUE(Leans(Pixel(montage.picture, 60, 30), ErrorColour(errors[1], 2)));
  EXPECT_EQ(montage.caption.at(1), "errors: 50.0 % of all within 2 px in x2 and x3, median x2 0.15 px, x3 4.75 px");
  EXPECT_EQ(ErrorColour(errors[0], 2), cv::Scalar(0, 200, 0));                   // green
  EXPECT_EQ(ErrorColour(errors[1], 2), cv::Scalar(0, 0, 255));                   // red
  EXPECT_EQ(ErrorColour({true, 2, 0, std::nullopt}, 2), cv::Scalar(0, 230, 255));              // yellow at the tolerance
  EXPECT_EQ(ErrorColour({false, 0, 0, std::nullopt}, 2), cv::Scalar(160, 160, 160));           // unknown
  EXPECT_EQ(ErrorColour({true, std::numeric_limits<double>::infinity(), 0, std::nullopt}, 2), cv::Scalar(0, 0, 255));
}

TEST(MatchMontage, ScalesTheViewsDownToTheWidth) {
  const GrayImage big = Plain(3000, 2000, 50);
  const std::vector<Match> matches = {Match(2999, 1999, 0, 0, 1500, 1000)};
  const MatchMontage fitted = DrawMatchMontage(big, big, big, matches);
  EXPECT_LE(fitted.picture.cols, 4096);
  EXPECT_GE(fitted.picture.cols, 4090);
  EXPECT_NEAR(fitted.scale, 4096.0 / 9000, 1e-9);
  MontageOptions narrow;
  narrow.maxWidth = 500;
  const MatchMontage small = DrawMatchMontage(big, big, big, matches, nullptr, narrow);
  EXPECT_LE(small.picture.cols, 500);
  EXPECT_LT(small.picture.rows, 2000 / 18 + 200);
  EXPECT_NE(small.caption.front().find("views at 6 %"), std::string::npos) << small.caption.front();
  // Views that fit are never enlarged.
  const GrayImage little = Plain(100, 80, 50);
  EXPECT_EQ(DrawMatchMontage(little, little, little, matches).picture.cols, 300);
}

TEST(MatchMontage, DrawsABoundedEvenSubsetTheSameEveryTime) {
  const std::vector<Match> matches = RandomMatches(20000, 3000, 2000, 5);
  int side = 0;
  const std::vector<size_t> chosen = ChooseMontageMatches(matches, 3000, 2000, 1000, &side);
  EXPECT_LE(chosen.size(), 1000u);
  EXPECT_GT(chosen.size(), 800u);  // the smallest cell that keeps the bound, not a much coarser one
  EXPECT_GT(side, 0);
  EXPECT_TRUE(std::is_sorted(chosen.begin(), chosen.end()));
  EXPECT_EQ(ChooseMontageMatches(matches, 3000, 2000, 1000), chosen);
  // Even: every 500-px square of image 1 has its share (about 1/24 of the drawn), not only the first.
  std::vector<int> perSquare(24, 0);
  for (size_t i : chosen) ++perSquare[(matches[i].y[0] / 500) * 6 + matches[i].x[0] / 500];
  for (int count : perSquare) EXPECT_GT(count, 20);
  // At most as many as asked: all of them, in order.
  const std::vector<Match> few(matches.begin(), matches.begin() + 50);
  const std::vector<size_t> all = ChooseMontageMatches(few, 3000, 2000, 50, &side);
  EXPECT_EQ(all.size(), 50u);
  EXPECT_EQ(side, 0);
  // Clustered matches (all on one spot) still give one.
  const std::vector<Match> heap(5000, Match(7, 7, 7, 7, 7, 7));
  EXPECT_EQ(ChooseMontageMatches(heap, 100, 100, 10).size(), 1u);
}

TEST(MatchMontage, CaptionCountsWhatIsDrawn) {
  const GrayImage a = Plain(600, 400, 80);
  const std::vector<Match> matches = RandomMatches(5000, 600, 400, 9);
  std::vector<MatchError> errors(matches.size(), MatchError{true, 0.5, 0.5, std::nullopt});
  for (size_t i = 0; i < errors.size(); i += 4) errors[i].image3 = 3;  // a quarter beyond 2 px
  MontageOptions options;
  options.maxMatches = 300;
  const MatchMontage montage = DrawMatchMontage(a, a, a, matches, &errors, options);
  EXPECT_LE(montage.drawn, 300u);
  EXPECT_EQ(montage.total, 5000u);
  EXPECT_EQ(montage.caption.front().rfind(std::to_string(montage.drawn) + " of 5,000 matches drawn (one per ", 0), 0u)
      << montage.caption.front();
  EXPECT_EQ(montage.caption.at(1).rfind("errors: 75.0 % of all within 2 px in x2 and x3 (", 0), 0u)
      << montage.caption.at(1);
  // The same picture every time.
  const MatchMontage again = DrawMatchMontage(a, a, a, matches, &errors, options);
  EXPECT_EQ(cv::norm(montage.picture, again.picture, cv::NORM_INF), 0);
}

TEST(ErrorHistogram, CountsErrorsIntoBins) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<MatchError> errors = {{true, 0.0, 0.49, std::nullopt}, {true, 0.5, 3.99, std::nullopt}, {true, 4.0, inf, std::nullopt},
                                          {false, 0.0, 0.0, std::nullopt}, {true, 1.2, 0.25, std::nullopt}};
  const ErrorHistogram h = CountErrors(errors, 4, 8);
  EXPECT_DOUBLE_EQ(h.binWidth, 0.5);
  EXPECT_EQ(h.image2, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 1}));  // 0 | 0.5 | 1.2 | ... | 4 (beyond)
  EXPECT_EQ(h.image3, (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 2}));  // 0.49, 0.25 | 3.99, inf
  EXPECT_EQ(h.unknown, 1);
}

TEST(ErrorHistogram, DrawsBarsOfBothImagesAndSurvivesNoErrors) {
  const std::vector<MatchError> errors = {{true, 0.3, 0.6, std::nullopt}, {true, 0.3, 1.7, std::nullopt}, {true, 0.9, 0.6, std::nullopt}};
  const EvaluationSummary summary = Summarize(errors, 2, "cameras");
  const cv::Mat chart = DrawErrorHistogram(errors, summary);
  EXPECT_EQ(chart.cols, 900);
  EXPECT_EQ(chart.rows, 520);
  int blue = 0, orange = 0;
  for (int y = 0; y < chart.rows; ++y) {
    for (int x = 0; x < chart.cols; ++x) {
      const cv::Vec3b c = Pixel(chart, x, y);
      blue += c == cv::Vec3b(180, 110, 30);
      orange += c == cv::Vec3b(30, 140, 240);
    }
  }
  EXPECT_GT(blue, 2000);  // bars, not only the legend's swatch
  EXPECT_GT(orange, 2000);
  const cv::Mat empty = DrawErrorHistogram({}, Summarize({}, 0, "truth"));
  EXPECT_EQ(empty.cols, 900);
}

}  // namespace
}  // namespace tessaly
