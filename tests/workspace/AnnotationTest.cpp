#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "workspace/Annotation.h"

namespace tessaly {
namespace {

bool SamePixels(const GrayImage& a, const GrayImage& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && cv::countNonZero(a.View() != b.View()) == 0;
}

// A buffer that held another picture, of the same size or not, gives the picture drawn afresh: no mark
// of the earlier picture stays.
TEST(Annotation, PicturesDrawnIntoAUsedBufferEqualFreshOnes) {
  GrayImage image(64, 48), other(64, 48), small(10, 7);
  cv::randu(image.View(), 0, 200);
  cv::randu(other.View(), 0, 256);
  cv::randu(small.View(), 0, 256);
  FeaturePointList points;
  points.Append(10, 12);
  points.Append(40, 30);
  Matches matches;
  matches.AddMatches({Match(10, 12, 20, 15, 25, 16), Match(50, 40, 44, 33, 40, 30)});
  for (const GrayImage* earlier : {&other, &small}) {
    GrayImage buffer = DrawMatchVectors(*earlier, matches, 1);
    DrawFeaturePoints(image, points, buffer);
    EXPECT_TRUE(SamePixels(buffer, DrawFeaturePoints(image, points)));
    DrawMatchVectors(image, matches, 0, buffer);
    EXPECT_TRUE(SamePixels(buffer, DrawMatchVectors(image, matches, 0)));
  }
}

}  // namespace
}  // namespace tessaly
