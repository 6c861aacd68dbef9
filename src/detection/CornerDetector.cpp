#include "detection/CornerDetector.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "detection/LocalMaximaScan.h"
#include "imaging/ParallelChunks.h"

namespace tessaly {

namespace {
// Rows of response per strip. A strip is computed from its rows and two more on either side (one for
// the Sobel derivatives, one for the 3x3 block sum): 64 rows keep the library's working images of a
// strip in the cache while the repeated rows cost 6 %.
constexpr int kStripRows = 64;
constexpr int kContextRows = 2;
}  // namespace

CornerDetector::CornerDetector(int width, int height) : m_eigImage(width, height) {}

void ComputeMinEigenResponse(const GrayImage& source, FloatImage& response) {
  // The library's response strip by strip, on all cores. A strip is a view into the whole image, so
  // the derivatives at its first and last rows see the true neighbours, and the image's own first and
  // last rows get the same reflected border as in one call on the whole image; the context rows are
  // computed and dropped. Every kept value is the one of a single call on the whole image.
  const cv::Mat image = source.View();
  const int H = source.Height(), W = source.Width();
  const float scale = static_cast<float>(kCornerResponseScale);
  const int strips = (H + kStripRows - 1) / kStripRows;
  ParallelChunks(strips, strips, [&](int, int, int begin, int end) {
    cv::Mat strip;
    for (int s = begin; s < end; ++s) {
      const int y0 = s * kStripRows, y1 = std::min(H, y0 + kStripRows);
      const int top = std::max(0, y0 - kContextRows), bottom = std::min(H, y1 + kContextRows);
      cv::cornerMinEigenVal(image.rowRange(top, bottom), strip, 3, 3);
      for (int y = y0; y < y1; ++y) {
        const float* from = strip.ptr<float>(y - top);
        float* to = response.Row(y);
        // As the library scales a float image: a single-precision product plus 0 (which turns -0 into 0).
        for (int x = 0; x < W; ++x) to[x] = from[x] * scale + 0.0f;
      }
    }
  });
}

void ExtractLocalMaxima(const FloatImage& response, float threshold, int border, FeaturePointList& points) {
  points.Clear();
  const std::vector<std::vector<FeaturePoint>> found = ScanLocalMaxima<FeaturePoint>(
      response, threshold, border, [](int x, int y, float) { return FeaturePoint(x, y); });
  size_t total = 0;
  for (const std::vector<FeaturePoint>& part : found) total += part.size();
  points.Reserve(static_cast<int>(total));
  for (const std::vector<FeaturePoint>& part : found) {
    for (const FeaturePoint& p : part) points.Append(p);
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

CornerCountChoice CornerDetector::Detect(FeaturePointList& points, const CornerSelection& selection, int border) {
  if (!selection.count) {
    Detect(points, selection.threshold, border);
    return CornerCountChoice{selection.threshold};
  }
  points.Clear();
  if (!m_source || m_source->Width() != m_eigImage.Width() || m_source->Height() != m_eigImage.Height()) {
    return CornerCountChoice{};
  }
  ComputeMinEigenResponse(*m_source, m_eigImage);
  return ExtractStrongestMaxima(m_eigImage, *selection.count, border, points);
}

}  // namespace tessaly
