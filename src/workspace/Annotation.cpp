#include "workspace/Annotation.h"

#include <opencv2/imgproc.hpp>

namespace tessaly {

namespace {
const cv::Scalar kMark(255);
}

GrayImage DrawFeaturePoints(const GrayImage& image, const FeaturePointList& points) {
  GrayImage picture(image);
  cv::Mat canvas = picture.View();
  for (const FeaturePoint& p : points) cv::circle(canvas, cv::Point(p.x, p.y), 1, kMark, 0);
  return picture;
}

GrayImage DrawMatchVectors(const GrayImage& image, const Matches& matches, int fromView) {
  GrayImage picture(image);
  cv::Mat canvas = picture.View();
  const int to = fromView + 1;
  for (const Match& m : matches) {
    const cv::Point from(m.x[fromView], m.y[fromView]);
    cv::line(canvas, from, cv::Point(m.x[to], m.y[to]), kMark, 1, cv::LINE_8);
    cv::circle(canvas, from, 2, kMark, 0);
  }
  return picture;
}

}  // namespace tessaly
