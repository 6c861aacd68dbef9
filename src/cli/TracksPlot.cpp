/*
 * Draws two bar charts on one white picture and writes it as a PNG. The scores become two vectors
 * of counts, one slot per track length and one per error bin. DrawBars scales either vector to its
 * own largest count and asks a callback for the label texts. The picture is encoded in memory and
 * reaches the disk as the last step, so a failed encoding writes nothing.
 */
#include "cli/TracksPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "cli/Command.h"
#include "files/AtomicFile.h"
#include "imaging/ImageCodecs.h"

namespace tessaly::cli {

namespace {

// OpenCV orders the channels blue, green, red: kBar is a blue and kMark the red that the caption
// under the lower chart names.
const cv::Scalar kInk(40, 40, 40), kBar(180, 110, 40), kMark(40, 40, 200);

void Text(cv::Mat& image, const std::string& text, cv::Point at, double scale = 0.45) {
  cv::putText(image, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, kInk, 1, cv::LINE_AA);
}

// Bars of `counts` in the rectangle `area`, labelled below by label(i) every `labelStep` bars.
// Labels stand under the bar's middle when centred, else under its left edge (the start of a bin).
template <typename Label>
void DrawBars(cv::Mat& image, cv::Rect area, const std::vector<int>& counts, Label label, int labelStep,
              bool centred) {
  // `counts` must not be empty, since the result of max_element is dereferenced. The floor of 1
  // keeps the height division valid when all counts are 0.
  const int largest = std::max(1, *std::max_element(counts.begin(), counts.end()));
  cv::line(image, {area.x, area.y + area.height}, {area.x + area.width, area.y + area.height}, kInk);
  cv::line(image, {area.x, area.y}, {area.x, area.y + area.height}, kInk);
  Text(image, std::to_string(largest), {area.x - 45, area.y + 10});
  Text(image, "0", {area.x - 15, area.y + area.height});
  const double width = static_cast<double>(area.width) / static_cast<double>(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    // Edges are rounded from the exact position, so rounding errors do not add up along the axis.
    // With 20 bars in 800 px at x = 70, bar 0 spans 71 to 109 and bar 1 spans 111 to 149.
    const int left = area.x + static_cast<int>(std::lround(static_cast<double>(i) * width)) + 1;
    const int right = area.x + static_cast<int>(std::lround(static_cast<double>(i + 1) * width)) - 1;
    const int height = static_cast<int>(std::lround(static_cast<double>(counts[i]) * area.height / largest));
    if (counts[i] > 0) {
      // A count that rounds to no height still gets one pixel: 1 beside a largest of 1000 in 210
      // px is 0.21, drawn as 1.
      cv::rectangle(image, cv::Point(left, area.y + area.height - std::max(height, 1)),
                    cv::Point(std::max(left, right), area.y + area.height), kBar, cv::FILLED);
    }
    const int labelX = centred ? (left + right) / 2 - 4 : left;
    if (i % static_cast<size_t>(labelStep) == 0) Text(image, label(i), {labelX, area.y + area.height + 16}, 0.4);
  }
}

}  // namespace

void WriteTracksPlot(const std::string& path, const TrackScores& scores) {
  cv::Mat image(640, 900, CV_8UC3, cv::Scalar(255, 255, 255));

  // Track lengths, from 2 views to the longest.
  int longest = 3;
  for (const auto& entry : scores.byLength) longest = std::max(longest, entry.first);
  // Slot i stands for length i + 2. As `longest` starts at 3, there are at least two slots even
  // without tracks.
  std::vector<int> lengths(static_cast<size_t>(longest - 1), 0);
  for (const auto& [length, count] : scores.byLength) {
    if (length >= 2) lengths[static_cast<size_t>(length - 2)] = count;
  }
  Text(image, "Tracks by length (views per track), " + std::to_string(scores.tracks) + " tracks", {70, 30}, 0.55);
  DrawBars(image, cv::Rect(70, 45, 800, 210), lengths, [](size_t i) { return std::to_string(i + 2); },
           std::max(1, static_cast<int>(lengths.size()) / 20 + 1), true);

  // RMS reprojection error, in bins of 0.05 px up to the largest value or 2 px; the last bin holds the
  // rest.
  const double top = std::clamp(scores.rmsMax.value_or(1.0), 0.5, 2.0);
  // Between 10 bins (top 0.5) and 40 bins (top 2); without a largest value the top is 1.
  const int bins = static_cast<int>(std::ceil(top / 0.05));
  std::vector<int> rms(static_cast<size_t>(bins), 0);
  for (const double value : scores.rms) {
    // 0.12 px gives 2.4 and so bin 2, which covers 0.10 to 0.15.
    ++rms[static_cast<size_t>(std::clamp(static_cast<int>(value / 0.05), 0, bins - 1))];
  }
  char title[160];
  std::snprintf(title, sizeof title, "RMS reprojection error per track (px): median %.2f, 95th percentile %.2f",
                scores.rmsMedian.value_or(NAN), scores.rms95.value_or(NAN));
  Text(image, title, {70, 330}, 0.55);
  const cv::Rect area(70, 345, 800, 230);
  DrawBars(image, area, rms,
           [](size_t i) {
             char label[16];
             std::snprintf(label, sizeof label, "%.1f", static_cast<double>(i) * 0.05);
             return std::string(label);
           },
           4, false);
  // A missing statistic draws no line. One above `top` is held at the right edge; 0.5 px with a
  // top of 2 lands at 70 + 200 = 270.
  for (const std::optional<double>& mark : {scores.rmsMedian, scores.rms95}) {
    if (!mark) continue;
    const int x = area.x + static_cast<int>(std::lround(std::min(*mark, top) / top * area.width));
    cv::line(image, {x, area.y}, {x, area.y + area.height}, kMark, 1, cv::LINE_AA);
  }
  Text(image, "red lines: median and 95th percentile", {70, 615}, 0.45);

  std::vector<unsigned char> bytes;
  if (!EncodeImage(".png", image, bytes)) throw InputError(path + ": cannot encode the plot");
  std::string error;
  if (!WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()), &error)) throw InputError(error);
}

}  // namespace tessaly::cli
