/*
 * Composes one colour picture from three gray views, the matches between them, and a text band
 * below. DrawMatchMontage fixes the common scale first, then samples the matches, then words the
 * caption, and only then can it size the text and with it the band and the canvas. Views, blended
 * lines, opaque points, caption and colour bar are painted in that order. ErrorColour serves both
 * the matches and the bar, so the legend agrees with what is drawn. Indices from
 * ChooseMontageMatches address the match list and the error list alike, which is why both must
 * have the same length.
 */
#include "evaluation/MatchMontage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include <opencv2/imgproc.hpp>

namespace tessaly {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr int kShift = 4;              // sub-pixel bits of the drawn points
constexpr double kLineOpacity = 0.5;   // the views show through the lines

// Well spread hues for consecutive matches (golden-angle steps around the colour wheel).
cv::Scalar MatchColour(size_t index) {
  // Index 0 gives hue 0, 1 gives 137.508, 2 gives 275.016 and 3 wraps round to 52.524, so
  // neighbours in the list stay far apart.
  const double hue = std::fmod(static_cast<double>(index) * 137.508, 360.0);
  // OpenCV keeps an 8-bit hue in half degrees so that the full circle fits in a byte, hence the
  // division by 2.
  cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(hue / 2, 255, 255)), bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
  return cv::Scalar(c[0], c[1], c[2]);
}

cv::Scalar Mix(const cv::Scalar& a, const cv::Scalar& b, double t) { return a * (1 - t) + b * t; }

// 14279 -> "14,279".
std::string Count(size_t n) {
  std::string digits = std::to_string(n), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // In 14279 that happens at i = 2, with "279" left; i > 0 prevents a leading comma in a number
    // such as 123.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Percent(const std::optional<double>& share) {
  return share ? Format("%.1f %%", 100 * *share) : std::string("-");
}

std::string Pixels(const std::optional<double>& value) { return value ? Format("%.2f px", *value) : "-"; }

std::vector<std::string> CaptionLines(size_t drawn, size_t total, int cellSide, double scale,
                                      const std::vector<MatchError>* errors, const std::vector<size_t>& chosen,
                                      double tolerance) {
  std::vector<std::string> lines;
  // The totals 0 and 1 are tested before drawn == total, which holds for them too and would give
  // "all 0 matches drawn".
  std::string first = total == 0   ? std::string("no matches")
                      : total == 1 ? std::string("1 match drawn")
                      : drawn == total ? "all " + Count(total) + " matches drawn"
                                     : Count(drawn) + " of " + Count(total) + " matches drawn (one per " +
                                           std::to_string(cellSide) + "-px square of image 1, nearest its centre)";
  if (scale < 1) first += "; views at " + Format("%.0f %%", 100 * scale);
  lines.push_back(first);
  if (errors) {
    // Summarized twice, over all the errors and over the drawn ones, so that the caption shows how
    // well the sample stands for the whole. The tolerance must be the one used for the colours.
    const EvaluationSummary all = Summarize(*errors, tolerance, "cameras");
    std::vector<MatchError> sample;
    for (size_t i : chosen) sample.push_back((*errors)[i]);
    const EvaluationSummary shown = Summarize(sample, tolerance, "cameras");
    std::string second = "errors: " + Percent(all.precision) + " of all within " + Format("%g px", tolerance) +
                         " in x2 and x3";
    if (drawn < total) second += " (" + Percent(shown.precision) + " of those drawn)";
    second += ", median x2 " + Pixels(all.medianImage2) + ", x3 " + Pixels(all.medianImage3);
    if (all.evaluated < all.matches) second += ", " + Count(static_cast<size_t>(all.matches - all.evaluated)) + " unknown";
    lines.push_back(second);
  } else {
    lines.push_back("each match in a colour of its own (no errors without cameras)");
  }
  return lines;
}

struct Text {
  double scale;
  int thickness;
  int height;  // of a capital
  int line;    // from one baseline to the next
};

Text FitText(const std::vector<std::string>& lines, int width) {
  // The scale follows the picture width: 1600 pixels give 0.8, and 4096 would give 2.05 but is
  // held at 1.2.
  Text text{std::clamp(width / 2000.0, 0.4, 1.2), 1, 0, 0};
  int widest = 0, baseline = 0;
  // Widths are measured at scale 1, so multiplying by a scale estimates the width at that scale
  // without measuring again.
  for (const std::string& line : lines) widest = std::max(widest, cv::getTextSize(line, kFont, 1.0, 1, &baseline).width);
  const int margin = 16;
  if (widest * text.scale > width - 2 * margin) text.scale = std::max(0.25, (width - 2.0 * margin) / std::max(widest, 1));
  text.thickness = text.scale >= 0.9 ? 2 : 1;
  // Measured only after scale and thickness are final, because the margins, line spacing and
  // colour bar are all multiples of this height.
  text.height = cv::getTextSize("X", kFont, text.scale, text.thickness, &baseline).height;
  text.line = static_cast<int>(std::lround(text.height * 2.0));
  return text;
}

// The colour scale: a bar from no error to twice the tolerance, its ticks below, and the gray of
// unknown errors beside it.
void PutScale(cv::Mat& canvas, int x, int top, const Text& text, double tolerance) {
  const cv::Scalar ink(230, 230, 230);
  int baseline = 0;
  const std::string label = "colour: larger error of x2, x3";
  cv::putText(canvas, label, cv::Point(x, top + text.height), kFont, text.scale, ink, text.thickness, cv::LINE_AA);
  x += cv::getTextSize(label, kFont, text.scale, text.thickness, &baseline).width + text.height;
  // Twelve text heights are kept free on the right for the gray square and its label. The floor of
  // 40 also keeps the divisor barWidth - 1 below positive on a narrow canvas.
  const int barWidth = std::max(40, std::min(canvas.cols - x - 12 * text.height, 30 * text.height));
  for (int k = 0; k < barWidth; ++k) {
    const double e = 2 * tolerance * k / (barWidth - 1);
    // The second error is 0, so the larger of the two is e and the column gets the very colour a
    // match with that error would get.
    cv::line(canvas, cv::Point(x + k, top), cv::Point(x + k, top + text.height),
             ErrorColour({true, e, 0, std::nullopt}, tolerance), 1);
  }
  for (int t = 0; t <= 4; ++t) {
    const int at = x + (barWidth - 1) * t / 4;
    // Ticks stand at 0, 0.5, 1, 1.5 and 2 times the tolerance; for a tolerance of 2 they read 0,
    // 1, 2, 3 and "4+ px". The plus is there because the colour no longer changes beyond the last
    // tick.
    const std::string tick = Format("%g", tolerance * t / 2) + (t == 4 ? "+ px" : "");
    cv::line(canvas, cv::Point(at, top + text.height), cv::Point(at, top + text.height * 3 / 2), ink, 1);
    cv::putText(canvas, tick, cv::Point(at - text.height / 3, top + text.height * 3), kFont, text.scale * 0.8, ink,
                1, cv::LINE_AA);
  }
  x += barWidth + text.height * 2;
  // A default MatchError has known == false, which selects the gray.
  cv::rectangle(canvas, cv::Rect(x, top, text.height, text.height), ErrorColour({}, tolerance), cv::FILLED);
  cv::putText(canvas, "unknown", cv::Point(x + text.height * 3 / 2, top + text.height), kFont, text.scale, ink,
              text.thickness, cv::LINE_AA);
}

}  // namespace

cv::Scalar ErrorColour(const MatchError& error, double tolerance) {
  const cv::Scalar green(0, 200, 0), yellow(0, 230, 255), red(0, 0, 255);
  const double e = std::max(error.image2, error.image3);
  if (!error.known || std::isnan(e)) return cv::Scalar(160, 160, 160);
  // Without a positive tolerance there is nothing to divide by, so only an error of zero counts as
  // good.
  if (!(tolerance > 0)) return e > 0 ? red : green;
  const double t = e / tolerance;  // infinite errors are red
  if (t <= 0.5) return green;
  // With a tolerance of 2, an error of 1.5 gives t = 0.75, halfway from green to yellow; an error
  // of 3 gives t = 1.5, halfway from yellow to red. The branches meet at the same colours, so
  // there is no jump between them.
  if (t <= 1) return Mix(green, yellow, (t - 0.5) / 0.5);
  if (t < 2) return Mix(yellow, red, t - 1);
  return red;
}

std::vector<size_t> ChooseMontageMatches(const std::vector<Match>& matches, int width1, int height1,
                                         size_t maxMatches, int* cellSide) {
  if (cellSide) *cellSide = 0;
  std::vector<size_t> chosen;
  if (matches.size() <= maxMatches) {
    for (size_t i = 0; i < matches.size(); ++i) chosen.push_back(i);
    return chosen;
  }
  maxMatches = std::max<size_t>(maxMatches, 1);
  const int width = std::max(width1, 1), height = std::max(height1, 1);
  // Clamping keeps the cell numbers valid: an x beyond the right edge would otherwise be counted
  // in a cell of the next row.
  auto x1 = [&](size_t i) { return std::clamp(matches[i].x[0], 0, width - 1); };
  auto y1 = [&](size_t i) { return std::clamp(matches[i].y[0], 0, height - 1); };
  auto cell = [&](size_t i, int side) {
    // Rounded up so that a partial column at the right edge has its own number: width 10 with side
    // 4 makes 3 columns. The wide type keeps row times columns from overflowing at small sides.
    const long long columns = (width + side - 1) / side;
    return (y1(i) / side) * columns + x1(i) / side;
  };
  auto occupied = [&](int side) {
    std::vector<long long> cells(matches.size());
    for (size_t i = 0; i < matches.size(); ++i) cells[i] = cell(i, side);
    std::sort(cells.begin(), cells.end());
    return static_cast<size_t>(std::unique(cells.begin(), cells.end()) - cells.begin());
  };
  // One cell over the whole image holds at most one match, so the largest side always fits.
  int low = 0, high = std::max(width, height);
  // high is a side that fits; low is one that does not, or the untested 0, so side is at least 1.
  // The count of occupied cells need not fall steadily as the side grows, so the loop guarantees a
  // side that fits while the next smaller does not, unless it ends at 1.
  while (high - low > 1) {
    const int side = low + (high - low) / 2;
    (occupied(side) <= maxMatches ? high : low) = side;
  }
  const int side = high;
  // In each cell the match nearest its centre, the earlier on a tie (distances in half pixels).
  std::vector<std::tuple<long long, long long, size_t>> candidates;  // cell, distance, index
  candidates.reserve(matches.size());
  for (size_t i = 0; i < matches.size(); ++i) {
    // Twice the cell centre, which keeps it whole for even sides: pixels 0 to 3 with side 4 have
    // their centre at 1.5, stored as 3. Distances are then exact integers and ties are real ties.
    const long long cx = (x1(i) / side) * side * 2 + side - 1, cy = (y1(i) / side) * side * 2 + side - 1;
    const long long dx = 2LL * x1(i) - cx, dy = 2LL * y1(i) - cy;
    candidates.emplace_back(cell(i, side), dx * dx + dy * dy, i);
  }
  // Tuples sort by cell, then distance, then index, so the first entry of each cell is its winner.
  std::sort(candidates.begin(), candidates.end());
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (k == 0 || std::get<0>(candidates[k]) != std::get<0>(candidates[k - 1])) chosen.push_back(std::get<2>(candidates[k]));
  }
  // Back from cell order to list order, which the drawing follows.
  std::sort(chosen.begin(), chosen.end());
  if (cellSide) *cellSide = side;
  return chosen;
}

MatchMontage DrawMatchMontage(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                              const std::vector<Match>& matches, const std::vector<MatchError>* errors,
                              const MontageOptions& options) {
  MatchMontage montage;
  const GrayImage* images[3] = {&image1, &image2, &image3};
  int fullWidth = 0;
  for (const GrayImage* image : images) fullWidth += image->Width();
  const int maxWidth = std::max(options.maxWidth, 16);
  montage.scale = fullWidth > maxWidth ? static_cast<double>(maxWidth) / fullWidth : 1.0;
  const double f = montage.scale;
  int width = 0, height = 0, left[3], widths[3], heights[3];
  for (int k = 0; k < 3; ++k) {
    left[k] = width;
    // Truncation keeps the views within the limit: three views 4000 wide at 4096 / 12000 become
    // 1365 each, 4095 together. The minimum of 1 keeps a very thin view from vanishing.
    widths[k] = images[k]->Width() == 0 ? 0 : std::max(1, static_cast<int>(images[k]->Width() * f));
    heights[k] = images[k]->Height() == 0 ? 0 : std::max(1, static_cast<int>(images[k]->Height() * f));
    width += widths[k];
    height = std::max(height, heights[k]);
  }
  width = std::max(width, 1);

  // Errors are looked up by match index, so a list of another length is dropped whole and the
  // montage is drawn as if none were given.
  if (errors && errors->size() != matches.size()) errors = nullptr;
  int cellSide = 0;
  const std::vector<size_t> chosen =
      ChooseMontageMatches(matches, image1.Width(), image1.Height(), options.maxMatches, &cellSide);
  montage.drawn = chosen.size();
  montage.total = matches.size();
  montage.caption = CaptionLines(montage.drawn, montage.total, cellSide, f, errors, chosen, options.tolerance);

  const Text text = FitText(montage.caption, width);
  const int margin = text.height;
  // One margin and the caption lines, plus three text heights and a margin when the colour bar is
  // drawn, whose tick labels end three heights below its top.
  const int band = margin + static_cast<int>(montage.caption.size()) * text.line + (errors ? 3 * text.height + margin : 0);
  montage.picture = cv::Mat(height + band, width, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::Mat& canvas = montage.picture;
  for (int k = 0; k < 3; ++k) {
    if (widths[k] == 0 || heights[k] == 0) continue;
    // The panel shares the canvas memory. Its size and type already match the output of cvtColor,
    // so the conversion writes straight into the picture instead of allocating a new image.
    cv::Mat panel = canvas(cv::Rect(left[k], 0, widths[k], heights[k]));
    if (f < 1) {
      cv::Mat small;
      cv::resize(images[k]->View(), small, panel.size(), 0, 0, cv::INTER_AREA);
      cv::cvtColor(small, panel, cv::COLOR_GRAY2BGR);
    } else {
      cv::cvtColor(images[k]->View(), panel, cv::COLOR_GRAY2BGR);
    }
  }

  // The lines over a copy of the views, blended in; then the points, opaque. In the order of the list,
  // whatever the errors: no colour is drawn over the others on purpose.
  auto at = [&](const Match& m, int k) {
    const double one = 1 << kShift;
    // Scales about pixel centres, as the resized views are, then converts to 1/16 pixel. With f =
    // 0.5 and left = 0, x = 101 maps to 50.25 and is passed as 804.
    return cv::Point(static_cast<int>(std::lround(((m.x[k] + 0.5) * f - 0.5 + left[k]) * one)),
                     static_cast<int>(std::lround(((m.y[k] + 0.5) * f - 0.5) * one)));
  };
  auto colour = [&](size_t i) { return errors ? ErrorColour((*errors)[i], options.tolerance) : MatchColour(i); };
  if (height > 0) {
    cv::Mat views = canvas(cv::Rect(0, 0, width, height));
    // A real copy, since views is a window on the canvas. Lines are opaque here and blended once,
    // so crossings do not grow denser and pixels without a line keep their value.
    cv::Mat lines = views.clone();
    for (size_t i : chosen) {
      const Match& m = matches[i];
      cv::line(lines, at(m, 0), at(m, 1), colour(i), 1, cv::LINE_AA, kShift);
      cv::line(lines, at(m, 1), at(m, 2), colour(i), 1, cv::LINE_AA, kShift);
    }
    cv::addWeighted(lines, kLineOpacity, views, 1 - kLineOpacity, 0, views);
    for (size_t i : chosen) {
      // The shift applies to the radius as well as the centre, so 2 << kShift is a radius of 2
      // pixels.
      for (int k = 0; k < 3; ++k) cv::circle(views, at(matches[i], k), 2 << kShift, colour(i), 1, cv::LINE_AA, kShift);
    }
  }

  canvas(cv::Rect(0, height, width, band)).setTo(cv::Scalar(32, 32, 32));
  int baseline = height + margin + text.height;
  for (const std::string& line : montage.caption) {
    cv::putText(canvas, line, cv::Point(margin, baseline), kFont, text.scale, cv::Scalar(230, 230, 230),
                text.thickness, cv::LINE_AA);
    baseline += text.line;
  }
  // After the loop baseline is already one line further on; less a text height, it is the top of
  // that next line, where the bar starts.
  if (errors) PutScale(canvas, margin, baseline - text.height, text, options.tolerance);
  return montage;
}

}  // namespace tessaly
