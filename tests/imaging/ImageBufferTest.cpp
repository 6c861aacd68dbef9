#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "imaging/ImageBuffer.h"
#include "imaging/ImageOps.h"
#include "imaging/LoadGrayImage.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

TEST(ImageBuffer, RowsAreAlignedToFourBytes) {
  const struct { int width, grayStride, floatStride; } cases[] = {{513, 516, 2052}, {4, 4, 16}, {1, 4, 4}, {7, 8, 28}};
  for (const auto& c : cases) {
    EXPECT_EQ(GrayImage(c.width, 3).Stride(), c.grayStride) << c.width;
    EXPECT_EQ(FloatImage(c.width, 3).Stride(), c.floatStride) << c.width;
  }
}

TEST(ImageBuffer, ViewSharesPixelsAndCopiesAreDeep) {
  GrayImage image = GrayImage::Zeros(513, 2);
  image.View().at<uchar>(1, 512) = 77;  // row 1, column 512
  EXPECT_EQ(image.At(512, 1), 77);
  EXPECT_EQ(image.Row(1)[512], image.Data()[516 + 512]);
  GrayImage copy = image;
  copy.At(512, 1) = 5;
  EXPECT_EQ(image.At(512, 1), 77);
}

TEST(ImageOps, ConvolutionAppliesTheKernelUnflippedAtItsAnchor) {
  FloatImage src = FloatImage::Zeros(9, 9), dst(9, 9);
  src.At(4, 4) = 1.0f;
  // 3x3 kernel with a single weight at column 2, row 1 (anchor 1, 1): dst(x, y) = src(x + 1, y).
  std::vector<float> kernel(9, 0.0f);
  kernel[1 * 3 + 2] = 2.0f;
  Convolve2D(src, dst, kernel, 3);
  EXPECT_EQ(dst.At(3, 4), 2.0f);
  EXPECT_EQ(dst.At(5, 4), 0.0f);
}

TEST(LoadGrayImage, ColourFileBecomesGrayOfTheSameSize) {
  test::TempDir dir;
  cv::Mat colour(21, 513, CV_8UC3, cv::Scalar(10, 200, 40));  // B, G, R
  const std::string png = dir.File("colour.png"), jpg = dir.File("colour.jpg");
  ASSERT_TRUE(cv::imwrite(png, colour));
  ASSERT_TRUE(cv::imwrite(jpg, colour));
  for (const std::string& path : {png, jpg}) {
    std::optional<GrayImage> gray = LoadGrayImage(path);
    ASSERT_TRUE(gray) << path;
    EXPECT_EQ(gray->Width(), 513);
    EXPECT_EQ(gray->Height(), 21);
    EXPECT_EQ(gray->Stride(), 516);
    // 0.299 R + 0.587 G + 0.114 B = 0.299 * 40 + 0.587 * 200 + 0.114 * 10 = 130.5
    EXPECT_NEAR(gray->At(256, 10), 130, 2) << path;
  }
}

TEST(LoadGrayImage, KeepsTheStoredPixelGridWhateverTheExifOrientation) {
  // A JPEG whose EXIF orientation tag (6) asks viewers to turn it a quarter: the calibration, point
  // and match files refer to the pixels as stored, so it must load 40 wide and 20 high, dark on the left.
  cv::Mat colour(20, 40, CV_8UC3, cv::Scalar(0, 0, 0));
  colour.colRange(20, 40).setTo(cv::Scalar(255, 255, 255));
  std::vector<uchar> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", colour, jpeg));
  const std::vector<uchar> exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,   // APP1, length 34
                                   'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,      // TIFF, IFD at 8
                                   0x01, 0x00,                                         // one entry:
                                   0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,    // orientation, SHORT
                                   0x06, 0x00, 0x00, 0x00,                             // = 6
                                   0x00, 0x00, 0x00, 0x00};                            // no next IFD
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());  // right after the start-of-image marker
  test::TempDir dir;
  const std::string path = dir.File("turned.jpg");
  test::WriteText(path, std::string(jpeg.begin(), jpeg.end()));

  std::optional<GrayImage> gray = LoadGrayImage(path);
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->Width(), 40);
  EXPECT_EQ(gray->Height(), 20);
  EXPECT_LT(gray->At(5, 10), 30);
  EXPECT_GT(gray->At(35, 10), 225);
}

TEST(LoadGrayImage, UnreadableFilesGiveNoImageAndAReason) {
  test::TempDir dir;
  test::WriteText(dir.File("garbage.png"), "this is not an image");
  test::WriteText(dir.File("empty.bmp"), "");
  for (const std::string name : {"missing.png", "garbage.png", "empty.bmp"}) {
    std::string error;
    EXPECT_FALSE(LoadGrayImage(dir.File(name), &error)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tessaly
