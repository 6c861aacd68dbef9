#include "evaluation/MatchMontage.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace tessaly {

namespace {

constexpr int kLegendHeight = 28;

// Well spread hues for consecutive matches (golden-angle steps around the colour wheel).
cv::Scalar MatchColour(size_t index) {
  const double hue = std::fmod(static_cast<double>(index) * 137.508, 360.0);
  cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(hue / 2, 255, 255)), bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
  return cv::Scalar(c[0], c[1], c[2]);
}

cv::Scalar Mix(const cv::Scalar& a, const cv::Scalar& b, double t) { return a * (1 - t) + b * t; }

void PutLegend(cv::Mat& canvas, double tolerance) {
  const int top = canvas.rows - kLegendHeight;
  canvas(cv::Rect(0, top, canvas.cols, kLegendHeight)).setTo(cv::Scalar(32, 32, 32));
  int x = 8;
  auto text = [&](const std::string& words, const cv::Scalar& colour) {
    cv::putText(canvas, words, cv::Point(x, top + 19), cv::FONT_HERSHEY_SIMPLEX, 0.5, colour, 1, cv::LINE_AA);
    int baseline = 0;
    x += cv::getTextSize(words, cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &baseline).width + 10;
  };
  char number[3][32];
  std::snprintf(number[0], sizeof number[0], "<= %g px", tolerance / 2);
  std::snprintf(number[1], sizeof number[1], "%g px", tolerance);
  std::snprintf(number[2], sizeof number[2], ">= %g px", 2 * tolerance);
  text("larger error of x2, x3:", cv::Scalar(230, 230, 230));
  text(number[0], ErrorColour({true, 0, 0, std::nullopt}, tolerance));
  text(number[1], ErrorColour({true, tolerance, 0, std::nullopt}, tolerance));
  text(number[2], ErrorColour({true, 2 * tolerance, 0, std::nullopt}, tolerance));
  text("unknown", ErrorColour({false, 0, 0, std::nullopt}, tolerance));
}

}  // namespace

cv::Scalar ErrorColour(const MatchError& error, double tolerance) {
  const cv::Scalar green(0, 200, 0), yellow(0, 230, 255), red(0, 0, 255);
  const double e = std::max(error.image2, error.image3);
  if (!error.known || std::isnan(e)) return cv::Scalar(160, 160, 160);
  if (!(tolerance > 0)) return e > 0 ? red : green;
  const double t = e / tolerance;  // infinite errors are red
  if (t <= 0.5) return green;
  if (t <= 1) return Mix(green, yellow, (t - 0.5) / 0.5);
  if (t < 2) return Mix(yellow, red, t - 1);
  return red;
}

cv::Mat DrawMatchMontage(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                         const std::vector<Match>& matches, const std::vector<MatchError>* errors,
                         double tolerance) {
  const GrayImage* images[3] = {&image1, &image2, &image3};
  int width = 0, height = 0, left[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    left[k] = width;
    width += images[k]->Width();
    height = std::max(height, images[k]->Height());
  }
  const bool legend = errors != nullptr;
  cv::Mat canvas(height + (legend ? kLegendHeight : 0), std::max(width, 1), CV_8UC3, cv::Scalar(0, 0, 0));
  for (int k = 0; k < 3; ++k) {
    if (images[k]->Width() == 0 || images[k]->Height() == 0) continue;
    cv::Mat panel = canvas(cv::Rect(left[k], 0, images[k]->Width(), images[k]->Height()));
    cv::cvtColor(images[k]->View(), panel, cv::COLOR_GRAY2BGR);
  }
  // Lines under circles, and the worst matches drawn last so that they stand out.
  std::vector<size_t> order(matches.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const bool byError = errors && errors->size() == matches.size();
  if (byError) {
    auto key = [&](size_t i) {
      const MatchError& e = (*errors)[i];
      return e.known ? std::max(e.image2, e.image3) : -1.0;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  }
  for (size_t i : order) {
    const Match& m = matches[i];
    const cv::Scalar colour = byError ? ErrorColour((*errors)[i], tolerance) : MatchColour(i);
    const cv::Point p[3] = {{m.x[0] + left[0], m.y[0]}, {m.x[1] + left[1], m.y[1]}, {m.x[2] + left[2], m.y[2]}};
    cv::line(canvas, p[0], p[1], colour, 1, cv::LINE_AA);
    cv::line(canvas, p[1], p[2], colour, 1, cv::LINE_AA);
    for (const cv::Point& point : p) cv::circle(canvas, point, 2, colour, 1, cv::LINE_AA);
  }
  if (legend) PutLegend(canvas, tolerance);
  return canvas;
}

}  // namespace tessaly
