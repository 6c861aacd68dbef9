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
