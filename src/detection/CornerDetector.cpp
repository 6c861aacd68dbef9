#include "detection/CornerDetector.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace tessaly {

CornerDetector::CornerDetector(int width, int height) : m_eigImage(width, height) {}

void ComputeMinEigenResponse(const GrayImage& source, FloatImage& response) {
  cv::Mat target = response.View();
  cv::cornerMinEigenVal(source.View(), target, 3, 3);
  target *= kCornerResponseScale;
}

void ExtractLocalMaxima(const FloatImage& response, float threshold, int border, FeaturePointList& points) {
  points.Clear();
  border = std::max(border, 1);  // every scanned pixel needs its eight neighbours inside the image
  const int W = response.Width(), H = response.Height();
  for (int y = border; y <= H - border - 1; ++y) {
    const float* above = response.Row(y - 1);
    const float* row = response.Row(y);
    const float* below = response.Row(y + 1);
    for (int x = border; x <= W - border - 1; ++x) {
      const float v = row[x];
      // Written as "v > ..." so that a NaN fails every test.
      if (v > threshold && v > row[x - 1] && v > row[x + 1] && v > above[x] && v > below[x] &&
          v > below[x + 1] && v > below[x - 1] && v > above[x + 1] && v > above[x - 1]) {
        points.Append(x, y);
      }
    }
  }
}

void CornerDetector::Detect(FeaturePointList& points, float threshold, int border) {
  points.Clear();
  if (!m_source || m_source->Width() != m_eigImage.Width() || m_source->Height() != m_eigImage.Height()) {
    return;
  }
  ComputeMinEigenResponse(*m_source, m_eigImage);
  ExtractLocalMaxima(m_eigImage, threshold, border, points);
}

}  // namespace tessaly
