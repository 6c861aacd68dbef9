/*
 * Counts match errors into bins of equal width and draws the counts as a bar chart. Drawing starts
 * with the counting, because the largest count sets the height of the vertical axis and the bin
 * width sets the labels of the horizontal one. The title, the medians and the tolerance come from
 * the summary, which therefore has to be made from the same errors as the bars. OpenCV paints over
 * what is already there, so the grid is drawn first and the bars, axes and dashed line follow on
 * top.
 */
#include "evaluation/ErrorHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace tessaly {

namespace {

// Channels are in OpenCV's order of blue, green, red.
const cv::Scalar kImage2Colour(180, 110, 30);  // blue
const cv::Scalar kImage3Colour(30, 140, 240);  // orange
const cv::Scalar kInk(40, 40, 40);

// The point is the left end of the text's baseline, or its middle when centred: half the measured
// width is then taken off x.
void Text(cv::Mat& chart, const std::string& words, cv::Point at, double size = 0.5,
          const cv::Scalar& colour = kInk, bool centred = false) {
  int baseline = 0;
  if (centred) at.x -= cv::getTextSize(words, cv::FONT_HERSHEY_SIMPLEX, size, 1, &baseline).width / 2;
  cv::putText(chart, words, at, cv::FONT_HERSHEY_SIMPLEX, size, colour, 1, cv::LINE_AA);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A round step for about `ticks` ticks up to `top`: 1, 2 or 5 times a power of ten.
double TickStep(double top, int ticks) {
  // For a top of 37 and 5 ticks, raw is 7.4 and power 1, so 1, 2 and 5 are too small and the step
  // is 10. Raising top to at least 1 keeps the logarithm away from zero when nothing was counted.
  const double raw = std::max(top, 1.0) / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

}  // namespace

ErrorHistogram CountErrors(const std::vector<MatchError>& errors, double upper, int bins) {
  ErrorHistogram histogram;
  bins = std::max(bins, 1);
  histogram.binWidth = upper / bins;
  histogram.image2.assign(static_cast<size_t>(bins), 0);
  histogram.image3.assign(static_cast<size_t>(bins), 0);
  auto bin = [&](double error) {
    // The comparison is negated so that a NaN, which fails every comparison, ends up here too. A
    // width that is not positive also stops here, before it can be a divisor.
    if (!(error < upper) || !(histogram.binWidth > 0)) return bins - 1;  // beyond, infinite or NaN
    // With upper = 4 and 20 bins the width is 0.2, so an error of 0.5 gives floor(2.5) = bin 2.
    // The clamp catches an error just below upper whose quotient rounds up to bins, and a negative
    // one.
    return std::clamp(static_cast<int>(std::floor(error / histogram.binWidth)), 0, bins - 1);
  };
  for (const MatchError& error : errors) {
    if (!error.known) {
      ++histogram.unknown;
      continue;
    }
    // A known error adds one to each of the two histograms, so both have the same total.
    ++histogram.image2[static_cast<size_t>(bin(error.image2))];
    ++histogram.image3[static_cast<size_t>(bin(error.image3))];
  }
  return histogram;
}

cv::Mat DrawErrorHistogram(const std::vector<MatchError>& errors, const EvaluationSummary& summary) {
  const int width = 900, height = 520, left = 70, right = 20, top = 96, bottom = 70;
  const int bins = 20;
  const double upper = summary.tolerance > 0 ? 2 * summary.tolerance : 4;
  const ErrorHistogram histogram = CountErrors(errors, upper, bins);
  cv::Mat chart(height, width, CV_8UC3, cv::Scalar(255, 255, 255));

  const std::string reference = summary.reference == "truth" ? "the ground truth" : "the cameras";
  Text(chart, "Match errors against " + reference + ": " + std::to_string(summary.evaluated) + " of " +
                  std::to_string(summary.matches) + " matches evaluated",
       cv::Point(left, 28), 0.6);

  const int plotWidth = width - left - right, plotHeight = height - top - bottom;
  const cv::Point origin(left, top + plotHeight);
  int most = 0;
  for (int b = 0; b < bins; ++b) most = std::max({most, histogram.image2[b], histogram.image3[b]});
  const double step = TickStep(most, 5);
  // The axis ends at a whole number of steps: a largest count of 37 with step 10 gives 40. Taking
  // at least one step keeps the ceiling above zero when all bins are empty, since y() divides by
  // it.
  const double ceiling = std::max(step, std::ceil(most / step) * step);
  // Rows grow downwards, so a count of 0 lies on origin.y and the ceiling lies on top.
  auto y = [&](double count) { return origin.y - static_cast<int>(std::lround(count / ceiling * plotHeight)); };

  // Grid and the count axis.
  for (double count = 0; count <= ceiling + step / 2; count += step) {
    // The half step in the loop's bound keeps the topmost line when repeated adding leaves count
    // slightly above ceiling.
    cv::line(chart, cv::Point(left, y(count)), cv::Point(left + plotWidth, y(count)), cv::Scalar(225, 225, 225));
    // Moves the label left by about 9 pixels per character, so that labels of different lengths
    // end near the axis.
    Text(chart, Number(count), cv::Point(left - 8 - 9 * static_cast<int>(Number(count).size()), y(count) + 5), 0.45);
  }
  // Bars: image 2 on the left half of its bin, image 3 on the right.
  const double binPixels = static_cast<double>(plotWidth) / bins;
  for (int b = 0; b < bins; ++b) {
    // The plot is 810 pixels wide, so a bin takes 40.5. In bin 0 the bar of image 2 covers columns
    // 72 to 89 and that of image 3 covers 90 to 109; the 2 pixels left free at each side separate
    // neighbouring bins.
    const int x0 = left + static_cast<int>(std::lround(b * binPixels)) + 2;
    const int mid = left + static_cast<int>(std::lround((b + 0.5) * binPixels));
    const int x1 = left + static_cast<int>(std::lround((b + 1) * binPixels)) - 2;
    // An empty bin is skipped because a filled rectangle includes both corners and would still
    // paint a line on the axis.
    if (histogram.image2[b] > 0) cv::rectangle(chart, cv::Point(x0, y(histogram.image2[b])), cv::Point(mid - 1, origin.y), kImage2Colour, cv::FILLED);
    if (histogram.image3[b] > 0) cv::rectangle(chart, cv::Point(mid, y(histogram.image3[b])), cv::Point(x1, origin.y), kImage3Colour, cv::FILLED);
  }
  // The distance axis: a label every fourth bin; the last bin holds everything beyond.
  cv::line(chart, origin, cv::Point(left + plotWidth, origin.y), kInk);
  cv::line(chart, origin, cv::Point(left, top), kInk);
  for (int b = 0; b <= bins; b += 4) {
    const int x = left + static_cast<int>(std::lround(b * binPixels));
    cv::line(chart, cv::Point(x, origin.y), cv::Point(x, origin.y + 5), kInk);
    Text(chart, Number(b * histogram.binWidth), cv::Point(x, origin.y + 22), 0.45, kInk, true);
  }
  // The lower edge of the last bin: 3.8 px for an upper limit of 4 and a width of 0.2.
  Text(chart, "error in pixels (the last bar: " + Number(upper - histogram.binWidth) + " px and more)",
       cv::Point(left + plotWidth / 2, origin.y + 48), 0.5, kInk, true);
  // The tolerance, dashed.
  if (summary.tolerance > 0) {
    // Here upper is twice the tolerance, so the line stands in the middle of the plot, where bin
    // 10 begins.
    const int x = left + static_cast<int>(std::lround(summary.tolerance / upper * plotWidth));
    for (int dash = top; dash < origin.y; dash += 12) {
      cv::line(chart, cv::Point(x, dash), cv::Point(x, std::min(dash + 6, origin.y)), cv::Scalar(60, 60, 200), 1);
    }
    Text(chart, "tolerance " + Number(summary.tolerance) + " px", cv::Point(x + 6, top + 14), 0.45,
         cv::Scalar(60, 60, 200));
  }
  // Legend with the medians.
  auto median = [](const std::optional<double>& value) {
    char text[48];
    if (!value) return std::string("no median");
    std::snprintf(text, sizeof text, "median %.2f px", *value);
    return std::string(text);
  };
  const std::string second = summary.reference == "truth" ? "image 2: distance from the truth"
                                                          : "image 2: distance from the epipolar line";
  const std::string third = summary.reference == "truth" ? "image 3: distance from the truth"
                                                         : "image 3: distance from the reprojection";
  int legendY = 44;  // between the title and the chart
  // The two rows start at 44 and 64 and their colour boxes end at 76, which keeps them above the
  // plot's top at 96.
  for (const auto& [words, colour] : {std::make_pair(second + ", " + median(summary.medianImage2), kImage2Colour),
                                      std::make_pair(third + ", " + median(summary.medianImage3), kImage3Colour)}) {
    cv::rectangle(chart, cv::Point(left, legendY), cv::Point(left + 12, legendY + 12), colour, cv::FILLED);
    Text(chart, words, cv::Point(left + 18, legendY + 11), 0.45);
    legendY += 20;
  }
  if (histogram.unknown > 0) {
    Text(chart, std::to_string(histogram.unknown) + " matches without truth are not counted",
         cv::Point(left + 470, 44 + 11), 0.45);
  }
  return chart;
}

}  // namespace tessaly
