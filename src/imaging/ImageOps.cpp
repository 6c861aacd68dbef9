/*
 * Runs OpenCV operations directly on the program's own image buffers, by handing OpenCV matrix
 * views of memory already sized for the result.
 */
#include "imaging/ImageOps.h"

#include <opencv2/imgproc.hpp>

namespace tessaly {

GrayImage ColorToGray(const cv::Mat& bgr) {
  GrayImage gray(bgr.cols, bgr.rows);
  // OpenCV keeps a destination whose size and type already match; otherwise it would allocate
  // elsewhere and leave gray unfilled.
  cv::Mat target = gray.View();
  cv::cvtColor(bgr, target, cv::COLOR_BGR2GRAY);
  return gray;
}

GrayImage GrayFromMat(const cv::Mat& source) {
  GrayImage gray(source.cols, source.rows);
  cv::Mat target = gray.View();
  source.copyTo(target);
  return gray;
}

GrayImage StoredFromShown(const GrayImage& shown, int orientation) {
  const bool turned = orientation >= 5 && orientation <= 8;
  // A 3 x 2 stored image under orientation 6 is shown as 2 x 3, so the sides swap back here.
  GrayImage stored(turned ? shown.Height() : shown.Width(), turned ? shown.Width() : shown.Height());
  cv::Mat target = stored.View();
  const cv::Mat source = shown.View();
  switch (orientation) {
    case 2: cv::flip(source, target, 1); break;
    case 3: cv::flip(source, target, -1); break;
    case 4: cv::flip(source, target, 0); break;
    case 5: cv::transpose(source, target); break;
    // 6 and 8 are undone by the opposite quarter turn; the other cases are their own inverses.
    case 6: cv::rotate(source, target, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 7:
      cv::transpose(source, target);
      cv::flip(target, target, -1);
      break;
    case 8: cv::rotate(source, target, cv::ROTATE_90_CLOCKWISE); break;
    default: source.copyTo(target); break;
  }
  return stored;
}

void Convolve2D(const FloatImage& src, FloatImage& dst, const std::vector<float>& kernel, int n) {
  // Borrows the vector's memory without copying, so kernel must hold at least n * n values.
  const cv::Mat kernelView(n, n, CV_32F, const_cast<float*>(kernel.data()));
  cv::Mat target = dst.View();
  cv::filter2D(src.View(), target, CV_32F, kernelView, cv::Point(n / 2, n / 2), 0.0, cv::BORDER_DEFAULT);
}

}  // namespace tessaly
