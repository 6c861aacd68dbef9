#pragma once
// Shared pieces of the detection benchmarks: textured test images of photo sizes, a radial epipolar
// geometry for them.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "imaging/ImageBuffer.h"

namespace tessaly::bench {

struct ImageSize {
  const char* name;
  int width, height;
};
constexpr ImageSize kSizes[] = {{"1MP", 1280, 800}, {"12MP", 4000, 3000}};

// Filled rectangles and discs of random gray levels on mid-gray, lightly blurred: corners and edges of
// every orientation, about one shape per 600 pixels.
inline GrayImage ShapesTexture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  cv::Mat canvas(height, width, CV_8U, cv::Scalar(128));
  std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), size(3, 25), level(0, 255);
  const int shapes = std::max(8, width / 20 * height / 30);
  for (int i = 0; i < shapes; ++i) {
    const cv::Point corner(px(random), py(random));
    if (i % 3 == 0) {
      cv::circle(canvas, corner, size(random) / 2, cv::Scalar(level(random)), cv::FILLED);
    } else {
      cv::rectangle(canvas, corner, corner + cv::Point(size(random), size(random)), cv::Scalar(level(random)),
                    cv::FILLED);
    }
  }
  cv::GaussianBlur(canvas, canvas, cv::Size(3, 3), 0.8);
  GrayImage image(width, height);
  cv::Mat view = image.View();
  canvas.copyTo(view);
  return image;
}

// F of a camera moving forward with a slight turn: the epipolar lines radiate from a point inside the
// image, so every line angle occurs. Scaled to elements of order 1.
inline std::array<float, 9> RadialFundamentalMatrix(int width, int height) {
  const double f = 0.8 * width;
  const cv::Matx33d K(f, 0, width / 2.0, 0, f, height / 2.0, 0, 0, 1);
  const double a = 0.05;
  const cv::Matx33d R(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a));
  const cv::Vec3d t(0.1, 0.05, 1.0);
  const cv::Matx33d tx(0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0);
  const cv::Matx33d F = K.inv().t() * tx * R * K.inv();
  double largest = 0;
  for (int i = 0; i < 9; ++i) largest = std::max(largest, std::fabs(F(i / 3, i % 3)));
  std::array<float, 9> out;
  for (int i = 0; i < 9; ++i) out[static_cast<size_t>(i)] = static_cast<float>(F(i / 3, i % 3) / largest);
  return out;
}

}  // namespace tessaly::bench
