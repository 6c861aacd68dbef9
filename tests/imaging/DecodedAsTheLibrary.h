#pragma once
// The check the decoders' tests share: a file decoded here gives the pixels OpenCV's codec module gives
// it, to gray for the loader and to colour for the others, and the loader takes that path.

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "imaging/ImageCodecs.h"
#include "imaging/ImageOps.h"
#include "imaging/LoadGrayImage.h"

namespace tessaly::test {

inline bool SameMat(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// ASSERT_NO_FATAL_FAILURE(ExpectDecodedAsTheLibrary(...)) stops the caller where this one stops.
inline void ExpectDecodedAsTheLibrary(const std::string& path, const std::string& format, const std::string& name) {
  const cv::Mat library = ReadImageWithLibrary(path, format, false, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  ASSERT_FALSE(library.empty()) << name;
  const std::optional<GrayImage> direct = ReadGrayImageDirectly(path, format, false);
  ASSERT_TRUE(direct) << name;
  EXPECT_TRUE(SameMat(direct->View(), ColorToGray(library).View())) << name;
  EXPECT_TRUE(SameMat(ReadColourImage(path, format, false), library)) << name;
  const std::optional<GrayImage> loaded = LoadGrayImage(path);
  ASSERT_TRUE(loaded) << name;
  EXPECT_TRUE(SameMat(loaded->View(), direct->View())) << name;
}

}  // namespace tessaly::test
