/*
 * Draws feature points or match vectors in white over a copy of a gray image, leaving the image
 * itself unchanged. Canvas prepares the picture, and the drawing then goes straight into its
 * pixels. The overloads with a picture argument reuse the caller's buffer when its size fits; the
 * others return a new picture.
 */
#include "workspace/Annotation.h"

#include <opencv2/imgproc.hpp>

namespace tessaly {

namespace {
const cv::Scalar kMark(255);

// The picture's pixels set to the image's, in place when the sizes agree.
cv::Mat Canvas(const GrayImage& image, GrayImage& picture) {
  // The sizes must agree before copyTo, which would otherwise give the canvas a buffer of its own
  // and leave the picture without the drawing.
  if (picture.Width() != image.Width() || picture.Height() != image.Height()) {
    picture = GrayImage(image.Width(), image.Height());
  }
  cv::Mat canvas = picture.View();
  image.View().copyTo(canvas);
  return canvas;
}

}  // namespace

void DrawFeaturePoints(const GrayImage& image, const FeaturePointList& points, GrayImage& picture) {
  cv::Mat canvas = Canvas(image, picture);
  for (const FeaturePoint& p : points) cv::circle(canvas, cv::Point(p.x, p.y), 1, kMark, 0);
}

void DrawMatchVectors(const GrayImage& image, const Matches& matches, int fromView, GrayImage& picture) {
  cv::Mat canvas = Canvas(image, picture);
  // Vectors run to the next view, so fromView is 0-based and cannot be the last view.
  const int to = fromView + 1;
  for (const Match& m : matches) {
    const cv::Point from(m.x[fromView], m.y[fromView]);
    cv::line(canvas, from, cv::Point(m.x[to], m.y[to]), kMark, 1, cv::LINE_8);
    // Drawn after its line, the ring marks the end that lies in fromView.
    cv::circle(canvas, from, 2, kMark, 0);
  }
}

GrayImage DrawFeaturePoints(const GrayImage& image, const FeaturePointList& points) {
  GrayImage picture;
  DrawFeaturePoints(image, points, picture);
  return picture;
}

GrayImage DrawMatchVectors(const GrayImage& image, const Matches& matches, int fromView) {
  GrayImage picture;
  DrawMatchVectors(image, matches, fromView, picture);
  return picture;
}

}  // namespace tessaly
