#include "imaging/ImageOps.h"

#include <opencv2/imgproc.hpp>

namespace tessaly {

GrayImage ColorToGray(const cv::Mat& bgr) {
  GrayImage gray(bgr.cols, bgr.rows);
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

void Convolve2D(const FloatImage& src, FloatImage& dst, const std::vector<float>& kernel, int n) {
  const cv::Mat kernelView(n, n, CV_32F, const_cast<float*>(kernel.data()));
  cv::Mat target = dst.View();
  cv::filter2D(src.View(), target, CV_32F, kernelView, cv::Point(n / 2, n / 2), 0.0, cv::BORDER_DEFAULT);
}

}  // namespace tessaly
