// PNG files written without libpng are libpng's, byte for byte (libpng's own path is checked against
// cv::imencode in ImageCodecsTest), on images chosen for what decides the stream: the image size (the
// window field of small images, rows shorter and longer than the window, many blocks), runs across and
// within rows, gray and colour; noise is handed over to libpng.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "imaging/PngEncoder.h"
#include "imaging/RunLengthPng.h"

namespace tessaly {
namespace {

cv::Mat Noise(int rows, int cols, int type, unsigned seed) {
  cv::Mat image(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

// Noise blurred into blobs, with flat patches: literals, short runs and long ones.
cv::Mat Blobs(int rows, int cols, int type, unsigned seed) {
  cv::Mat image = Noise(rows, cols, type, seed);
  cv::GaussianBlur(image, image, cv::Size(0, 0), 2.0);
  image(cv::Rect(cols / 4, rows / 4, cols / 3, rows / 3)).setTo(cv::Scalar::all(90));
  return image;
}

// A picture as a run draws them: a gray gradient with crosses and lines drawn on it.
cv::Mat Marked(int rows, int cols, int type) {
  cv::Mat image(rows, cols, type);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const auto v = static_cast<unsigned char>(30 + (x + 2 * y) * 180 / (cols + 2 * rows));
      if (type == CV_8UC1) image.at<unsigned char>(y, x) = v;
      else image.at<cv::Vec3b>(y, x) = cv::Vec3b(v, static_cast<unsigned char>(255 - v), 60);
    }
  }
  cv::RNG rng(4);
  for (int k = 0; k < rows * cols / 400; ++k) {
    const cv::Point p(rng.uniform(0, cols), rng.uniform(0, rows));
    cv::drawMarker(image, p, cv::Scalar(255, 0, 0), cv::MARKER_CROSS, 9, 1);
    cv::line(image, p, p + cv::Point(rng.uniform(-40, 40), rng.uniform(-40, 40)), cv::Scalar(0, 255, 255));
  }
  return image;
}

// Flat rows of width w filter to 1, v, 0 x (w - 1): runs of w - 2 zeros after the first.
cv::Mat Flat(int rows, int cols, int type, int value) { return cv::Mat(rows, cols, type, cv::Scalar::all(value)); }

TEST(RunLengthPng, BytesAreLibpngs) {
  const cv::Mat wide = Blobs(20, 200, CV_8UC3, 8);
  const struct {
    const char* name;
    cv::Mat image;
  } cases[] = {
      {"1x1 gray", Noise(1, 1, CV_8UC1, 1)},
      {"1x1 colour", Noise(1, 1, CV_8UC3, 2)},
      {"2x3 gray", Noise(3, 2, CV_8UC1, 3)},
      {"a column: not filtered", Blobs(300, 1, CV_8UC1, 12)},
      {"small gray: a smaller window field", Blobs(40, 37, CV_8UC1, 4)},
      {"small colour", Blobs(33, 61, CV_8UC3, 5)},
      {"runs of 3 in each row", Flat(50, 5, CV_8UC1, 17)},
      {"runs of 258", Flat(50, 260, CV_8UC1, 17)},
      {"runs of 259: 258 and one literal", Flat(50, 261, CV_8UC1, 1)},
      {"runs of 260", Flat(50, 262, CV_8UC1, 200)},
      {"flat colour megabytes: long runs, many blocks", Flat(1000, 1100, CV_8UC3, 77)},
      {"rows longer than the window", Blobs(6, 40000, CV_8UC1, 6)},
      {"colour rows longer than the window", Blobs(3, 12000, CV_8UC3, 7)},
      {"a view with a row step", wide(cv::Rect(13, 2, 150, 15))},
      {"marked gradient, gray, megabytes", Marked(1400, 1800, CV_8UC1)},
      {"marked gradient, colour", Marked(300, 500, CV_8UC3)},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> own, library;
    ASSERT_TRUE(EncodeRunLengthPng(c.image, own)) << c.name << ": handed over to libpng";
    ASSERT_TRUE(EncodePngWithLibrary(c.image, library)) << c.name;
    EXPECT_TRUE(own == library) << c.name << ": " << own.size() << " bytes, libpng " << library.size();
    std::vector<unsigned char> shipped;
    ASSERT_TRUE(EncodePng(c.image, shipped));
    EXPECT_TRUE(shipped == library) << c.name;
  }
}

TEST(RunLengthPng, RandomImagesGiveLibpngsBytes) {
  std::mt19937 rng(21);
  int written = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const int rows = std::uniform_int_distribution<int>(1, 60)(rng);
    const int cols = std::uniform_int_distribution<int>(1, 400)(rng);
    const int type = trial % 2 ? CV_8UC3 : CV_8UC1;
    cv::Mat image = Blobs(rows, cols, type, static_cast<unsigned>(rng()));
    cv::Mat quantised;
    // Quantised to a few levels: runs of every length, within rows and across them.
    const int step = std::uniform_int_distribution<int>(1, 64)(rng);
    image.convertTo(quantised, type, 1.0 / step);
    quantised.convertTo(image, type, step);
    std::vector<unsigned char> own, library;
    ASSERT_TRUE(EncodePngWithLibrary(image, library));
    if (!EncodeRunLengthPng(image, own)) continue;
    ++written;
    ASSERT_TRUE(own == library) << "trial " << trial << ": " << cols << "x" << rows << ", levels of " << step;
  }
  EXPECT_GT(written, 100);
}

TEST(RunLengthPng, NoiseAndOtherTypesGoToLibpng) {
  const struct {
    const char* name;
    cv::Mat image;
  } cases[] = {
      {"noise: blocks zlib stores", Noise(300, 400, CV_8UC1, 9)},
      {"noise below a flat band", [] {
         cv::Mat image = Noise(300, 400, CV_8UC3, 10);
         image.rowRange(0, 100).setTo(cv::Scalar::all(5));
         return image;
       }()},
      {"with alpha", Blobs(20, 30, CV_8UC4, 11)},
      {"16-bit", Flat(20, 30, CV_16UC1, 1000)},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> own, shipped, library;
    EXPECT_FALSE(EncodeRunLengthPng(c.image, own)) << c.name;
    ASSERT_TRUE(EncodePng(c.image, shipped)) << c.name;
    ASSERT_TRUE(EncodePngWithLibrary(c.image, library)) << c.name;
    EXPECT_TRUE(shipped == library) << c.name;
  }
}

}  // namespace
}  // namespace tessaly
