// The image files written and read without OpenCV's codec module hold what the module's would: PNG
// files that decode to the image written, the same pixels as cv::imread, and the module's own answer for
// everything handed on to it.

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/ImageCodecs.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PngDecoder.h"
#include "imaging/ImageOps.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// Random noise blurred a little: runs and gradients for the filters and the run-length coding.
cv::Mat Picture(int rows, int cols, int type, unsigned seed) {
  cv::Mat image(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
  cv::GaussianBlur(image, image, cv::Size(5, 5), 1.0);
  image(cv::Rect(0, 0, cols / 3, rows / 2)).setTo(cv::Scalar::all(200));
  return image;
}

bool SameMat(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

std::string Bytes(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImageCodecs, PngFilesDecodeToTheImageWritten) {
  const cv::Mat wide = Picture(40, 90, CV_8UC3, 7);
  const struct {
    const char* name;
    cv::Mat image;
    const char* extension;
  } cases[] = {
      {"gray", Picture(37, 53, CV_8UC1, 1), ".png"},
      {"colour", Picture(61, 45, CV_8UC3, 2), ".png"},
      {"colour with alpha", Picture(20, 33, CV_8UC4, 3), ".png"},
      {"16-bit gray", Picture(31, 17, CV_16UC1, 4), ".png"},
      {"16-bit colour", Picture(12, 29, CV_16UC3, 5), ".png"},
      {"one pixel", Picture(1, 1, CV_8UC3, 6), ".png"},
      {"a view with a row step", wide(cv::Rect(7, 3, 51, 30)), ".png"},
      {"upper-case extension", Picture(9, 9, CV_8UC1, 8), ".PNG"},
      {"large flat", cv::Mat(300, 400, CV_8UC3, cv::Scalar(10, 20, 30)), ".png"},
      {"noise over several IDAT chunks", [] {
         cv::Mat noise(900, 800, CV_8UC3);
         cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
         return noise;
       }(), ".png"},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> ours;
    ASSERT_TRUE(EncodeImage(c.extension, c.image, ours)) << c.name;
    // Decoded by libpng through the library, every sample as stored.
    EXPECT_TRUE(SameMat(cv::imdecode(ours, cv::IMREAD_UNCHANGED), c.image)) << c.name;
  }
}

TEST(ImageCodecs, OtherFormatsAndFailuresAreTheLibrarys) {
  const cv::Mat image = Picture(21, 34, CV_8UC3, 9);
  for (const char* extension : {".bmp", ".jpg", ".tif", ".ppm"}) {
    std::vector<unsigned char> ours, library;
    ASSERT_TRUE(EncodeImage(extension, image, ours)) << extension;
    ASSERT_TRUE(cv::imencode(extension, image, library)) << extension;
    EXPECT_EQ(Bytes(ours), Bytes(library)) << extension;
  }
  std::vector<unsigned char> bytes;
  EXPECT_THROW(cv::imencode("png", image, bytes), cv::Exception);  // no dot: no encoder, as there
  EXPECT_THROW(EncodeImage("png", image, bytes), cv::Exception);
  EXPECT_THROW(EncodeImage(".png", cv::Mat(), bytes), cv::Exception);
}

TEST(ImageCodecs, DecodedPixelsAreThoseOfTheLibrary) {
  test::TempDir dir;
  const cv::Mat colour = Picture(45, 67, CV_8UC3, 10), gray = Picture(33, 50, CV_8UC1, 11);
  std::vector<unsigned char> bytes;
  auto encoded = [&](const char* extension, const cv::Mat& image, std::vector<int> parameters = {}) {
    EXPECT_TRUE(cv::imencode(extension, image, bytes, parameters));
    return Bytes(bytes);
  };
  const std::string jpeg = encoded(".jpg", colour);
  std::string ppmWithComment = encoded(".ppm", colour);
  ppmWithComment.insert(3, "# made by a test\n");
  std::string ppmShort = encoded(".ppm", colour);
  ppmShort.resize(ppmShort.size() - 100);
  const struct {
    const char* name;
    const char* format;
    std::string bytes;
    bool decodedHere;
  } cases[] = {
      {"colour.jpg", "JPEG", jpeg, true},
      {"gray.jpg", "JPEG", encoded(".jpg", gray), true},
      {"progressive.jpg", "JPEG", encoded(".jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), true},
      {"best.jpg", "JPEG", encoded(".jpg", colour, {cv::IMWRITE_JPEG_QUALITY, 100}), true},
      {"cut.jpg", "JPEG", jpeg.substr(0, jpeg.size() / 2), true},  // filled in as the library does
      {"damaged.jpg", "JPEG", jpeg.substr(0, 200) + std::string(300, '\xff'), false},
      {"colour.ppm", "PNM", encoded(".ppm", colour), true},
      {"gray.pgm", "PNM", encoded(".pgm", gray), true},
      {"comment.ppm", "PNM", ppmWithComment, true},
      {"short.ppm", "PNM", ppmShort, false},
      {"ascii.pgm", "PNM", "P2\n3 2\n255\n0 10 20\n30 40 250\n", false},
      {"sixteen.pgm", "PNM", encoded(".pgm", Picture(5, 6, CV_16UC1, 12)), false},
      {"colour.png", "PNG", encoded(".png", colour), true},
      {"colour.bmp", "BMP", encoded(".bmp", colour), true},
      {"colour.tif", "TIFF", encoded(".tif", colour), true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name);
    WriteBytes(path, c.bytes);
    const bool cutShort = std::string(c.name).rfind("cut", 0) == 0;  // as the file header would say
    const cv::Mat ours = ReadColourImage(path, c.format, cutShort);
    const cv::Mat library = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    EXPECT_EQ(ours.empty(), library.empty()) << c.name;
    if (!library.empty()) {
      EXPECT_TRUE(SameMat(ours, library)) << c.name;
    }
    // The gray image made band by band is the loader's conversion of the whole colour image.
    const std::optional<GrayImage> gray = ReadGrayImageDirectly(path, c.format, cutShort);
    EXPECT_EQ(gray.has_value(), c.decodedHere) << c.name;
    if (gray && !library.empty()) {
      EXPECT_TRUE(SameMat(gray->View(), ColorToGray(library).View())) << c.name;
    }
  }
  EXPECT_TRUE(ReadColourImage(dir.File("missing.jpg"), "JPEG", false).empty());
}

// A target that runs out of memory when it makes its image; with gray rows or BGR rows.
class FailingRows : public DecodedRows {
 public:
  explicit FailingRows(bool gray) : m_gray(gray) {}
  bool Start(int, int) override { throw std::bad_alloc(); }
  bool StartGray(int, int) override {
    if (m_gray) throw std::bad_alloc();
    return false;
  }
  unsigned char* Row(int) override { return nullptr; }
  void RowDone(int) override {}

 private:
  bool m_gray;
};

// The exception passes through the decoders, which free the libraries' structures on the way (the
// sanitized build's leak check tells).
TEST(ImageCodecs, AnOutOfMemoryTargetLeavesNoDecoderBehind) {
  test::TempDir dir;
  const cv::Mat colour = Picture(20, 30, CV_8UC3, 13), gray = Picture(20, 30, CV_8UC1, 14);
  for (const char* name : {"colour.png", "gray.png", "colour.jpg"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(cv::imwrite(path, name[0] == 'g' ? gray : colour));
    for (bool grayRows : {false, true}) {
      FailingRows rows(grayRows);
      if (std::string(name).find(".png") != std::string::npos) {
        EXPECT_THROW(DecodePng(path, rows), std::bad_alloc) << name;
      } else {
        EXPECT_THROW(DecodeJpeg(path, rows), std::bad_alloc) << name;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
