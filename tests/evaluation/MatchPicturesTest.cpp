// The montage of three views with their matches and the histogram of the match errors.

#include <cmath>
#include <limits>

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
// Within the blending of an antialiased line over gray.
bool Near(const cv::Vec3b& c, const cv::Scalar& colour) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(c[i] - colour[i]) > 20) return false;
  }
  return true;
}

TEST(MatchMontage, PutsTheViewsSideBySideAndJoinsTheMatchPoints) {
  const GrayImage a = Plain(40, 30, 10), b = Plain(50, 36, 20), c = Plain(30, 20, 30);
  const std::vector<Match> matches = {Match(5, 5, 10, 6, 20, 10)};
  const cv::Mat montage = DrawMatchMontage(a, b, c, matches);
  ASSERT_EQ(montage.type(), CV_8UC3);
  EXPECT_EQ(montage.cols, 120);
  EXPECT_EQ(montage.rows, 36);  // the tallest view, no legend without errors
  // Each view's own gray where no mark passes; black below the shorter views.
  EXPECT_TRUE(Gray(Pixel(montage, 35, 25), 10));
  EXPECT_TRUE(Gray(Pixel(montage, 85, 30), 20));
  EXPECT_TRUE(Gray(Pixel(montage, 115, 15), 30));
  EXPECT_TRUE(Gray(Pixel(montage, 100, 30), 0));
  // The line from x1 = (5, 5) to x2 = (40 + 10, 6) is coloured along its way.
  const cv::Vec3b middle = Pixel(montage, 27, 5);
  EXPECT_FALSE(middle[0] == middle[1] && middle[1] == middle[2]);
}

TEST(MatchMontage, ColoursByErrorWithALegend) {
  const GrayImage a = Plain(40, 40, 100);
  const std::vector<Match> matches = {Match(5, 10, 5, 10, 5, 10), Match(5, 30, 5, 30, 5, 30)};
  const std::vector<MatchError> errors = {{true, 0.2, 0.5, std::nullopt}, {true, 0.1, 9.0, std::nullopt}};
  const cv::Mat montage = DrawMatchMontage(a, a, a, matches, &errors, 2);
  EXPECT_EQ(montage.rows, 40 + 28);
  // Matches with x1 = x2 = x3: each line runs straight across, in the colour of its larger error.
  EXPECT_TRUE(Near(Pixel(montage, 60, 10), ErrorColour(errors[0], 2)));
  EXPECT_TRUE(Near(Pixel(montage, 60, 30), ErrorColour(errors[1], 2)));
  EXPECT_EQ(ErrorColour(errors[0], 2), cv::Scalar(0, 200, 0));                   // green
  EXPECT_EQ(ErrorColour(errors[1], 2), cv::Scalar(0, 0, 255));                   // red
  EXPECT_EQ(ErrorColour({true, 2, 0, std::nullopt}, 2), cv::Scalar(0, 230, 255));              // yellow at the tolerance
  EXPECT_EQ(ErrorColour({false, 0, 0, std::nullopt}, 2), cv::Scalar(160, 160, 160));           // unknown
  EXPECT_EQ(ErrorColour({true, std::numeric_limits<double>::infinity(), 0, std::nullopt}, 2), cv::Scalar(0, 0, 255));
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
