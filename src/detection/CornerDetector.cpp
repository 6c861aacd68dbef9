#include "detection/CornerDetector.h"

#include <algorithm>
#include <cstdint>
#include <limits>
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

CornerDetector::CornerDetector(int width, int height) : m_width(width), m_height(height) {}

namespace {

// The response of image rows [top, bottom) (a view into the whole image) on our scale; row k of
// `scaled` is image row first + k, for rows first .. last - 1 at least kContextRows inside the view (or
// at the image's own edge), where the values are those of one call on the whole image (see
// ComputeMinEigenResponse).
void StripResponse(const cv::Mat& image, int top, int bottom, int first, int last, cv::Mat& strip, float* scaled) {
  const int W = image.cols;
  const float scale = static_cast<float>(kCornerResponseScale);
  cv::cornerMinEigenVal(image.rowRange(top, bottom), strip, 3, 3);
  for (int y = first; y < last; ++y) {
    const float* from = strip.ptr<float>(y - top);
    float* to = scaled + static_cast<size_t>(y - first) * static_cast<size_t>(W);
    // As the library scales a float image: a single-precision product plus 0 (which turns -0 into 0).
    for (int x = 0; x < W; ++x) to[x] = from[x] * scale + 0.0f;
  }
}

// The strict local maxima of the response of `source` above threshold, at least border (>= 1) pixels
// inside, as make(x, y, value), in one list per strip of rows: joined in order, the list of
// ScanLocalMaxima on the whole response. Each strip's response has one more row on either side for the
// neighbour test, and the image view two more rows beyond those.
template <typename Item, typename Make>
std::vector<std::vector<Item>> DetectMaximaInStrips(const GrayImage& source, float threshold, int border, Make make) {
  border = std::max(border, 1);
  const cv::Mat image = source.View();
  const int H = source.Height(), W = source.Width();
  if (H - 2 * border <= 0 || W - 2 * border <= 0) return {};
  const int strips = (H + kStripRows - 1) / kStripRows;
  std::vector<std::vector<Item>> found(static_cast<size_t>(strips));
  ParallelChunks(strips, strips, [&](int, int, int begin, int end) {
    cv::Mat strip;
    std::vector<float> scaled(static_cast<size_t>(kStripRows + 2) * static_cast<size_t>(W));
    std::vector<std::uint32_t> flags;
    for (int s = begin; s < end; ++s) {
      // Rows [y0, y1) scanned: those of the strip that lie inside the border.
      const int y0 = std::max(s * kStripRows, border), y1 = std::min((s + 1) * kStripRows, H - border);
      if (y0 >= y1) continue;
      const int first = y0 - 1, last = y1 + 1;  // response rows needed
      const int top = std::max(0, first - kContextRows), bottom = std::min(H, last + kContextRows);
      StripResponse(image, top, bottom, first, last, strip, scaled.data());
      auto row = [&](int y) { return scaled.data() + static_cast<size_t>(y - first) * static_cast<size_t>(W); };
      for (int y = y0; y < y1; ++y) {
        ScanRowMaxima(row(y - 1), row(y), row(y + 1), border, W - 2 * border, threshold, y, flags,
                      found[static_cast<size_t>(s)], make);
      }
    }
  });
  return found;
}

}  // namespace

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

bool CornerDetector::SourceFits() const {
  return m_source && m_source->Width() == m_width && m_source->Height() == m_height;
}

void CornerDetector::Detect(FeaturePointList& points, float threshold, int border) {
  points.Clear();
  if (!SourceFits()) return;
  const std::vector<std::vector<FeaturePoint>> found = DetectMaximaInStrips<FeaturePoint>(
      *m_source, threshold, border, [](int x, int y, float) { return FeaturePoint(x, y); });
  size_t total = 0;
  for (const std::vector<FeaturePoint>& part : found) total += part.size();
  points.Reserve(static_cast<int>(total));
  for (const std::vector<FeaturePoint>& part : found) {
    for (const FeaturePoint& p : part) points.Append(p);
  }
}

CornerCountChoice CornerDetector::Detect(FeaturePointList& points, const CornerSelection& selection, int border) {
  if (!selection.count) {
    Detect(points, selection.threshold, border);
    return CornerCountChoice{selection.threshold};
  }
  points.Clear();
  if (!SourceFits()) return CornerCountChoice{};
  const std::vector<std::vector<LocalMaximum>> found = DetectMaximaInStrips<LocalMaximum>(
      *m_source, std::numeric_limits<float>::lowest(), border, [](int x, int y, float v) { return LocalMaximum{x, y, v}; });
  return SelectStrongestMaxima(found, *selection.count, points);
}

}  // namespace tessaly
