#include "detection/EpCornerDetector.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <opencv2/core.hpp>

#include "imaging/ImageOps.h"
#include "imaging/ParallelChunks.h"

namespace tessaly {

EpCornerDetector::EpCornerDetector(int width, int height)
    : m_image(FloatImage::Zeros(width, height)),
      m_epiGradient(FloatImage::Zeros(width, height)),
      m_derivX(FloatImage::Zeros(width, height)),
      m_derivY(FloatImage::Zeros(width, height)),
      m_lineAngle(FloatImage::Zeros(width, height)),
      m_dirX(FloatImage::Zeros(width, height)),
      m_dirY(FloatImage::Zeros(width, height)) {}

void EpCornerDetector::LoadSource(const GrayImage& gray) {
  if (gray.Width() != Width() || gray.Height() != Height()) return;
  for (int y = 0; y < Height(); ++y) {
    const std::uint8_t* source = gray.Row(y);  // each row by its own stride: padded rows stay aligned
    float* target = m_image.Row(y);
    for (int x = 0; x < Width(); ++x) target[x] = static_cast<float>(source[x]);
  }
}

void EpCornerDetector::ComputeDerivatives(float scale, int diameter) {
  if (diameter < 1 || m_image.Empty()) return;
  std::vector<float> kernelX, kernelY;
  BuildDerivativeKernels(scale, diameter, kernelX, kernelY);
  Convolve2D(m_image, m_derivX, kernelX, diameter);
  Convolve2D(m_image, m_derivY, kernelY, diameter);
}

void EpCornerDetector::SetEpipolarGeometry(const float M[9]) {
  const int W = Width(), H = Height();
  // E = M' S M in single precision by the matrix library, S the cross-product matrix of the vertical
  // line x = W: M p is p's epipolar line in the other image, S meets it with x = W, and M' maps that
  // point back to a line through p.
  cv::Mat m(3, 3, CV_32F);
  for (int i = 0; i < 9; ++i) m.at<float>(i / 3, i % 3) = M[i];
  const float w = static_cast<float>(W);
  const cv::Mat s = (cv::Mat_<float>(3, 3) << 0.0f, -w, 0.0f, w, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f);
  const cv::Mat mt = m.t();
  cv::Mat mts, e;
  cv::gemm(mt, s, 1.0, cv::noArray(), 0.0, mts);
  cv::gemm(mts, m, 1.0, cv::noArray(), 0.0, e);
  for (int i = 0; i < 9; ++i) m_lineMatrix[i] = static_cast<double>(e.at<float>(i / 3, i % 3));

  const double* E = m_lineMatrix;
  // Rows are independent, so both cores may share them without changing a single value.
  ParallelChunks(H, ChunkCount(H, 16), [&](int, int, int first, int end) {
    for (int y = first; y < end; ++y) {
      float* angle = m_lineAngle.Row(y);
      float* dirX = m_dirX.Row(y);
      float* dirY = m_dirY.Row(y);
      const double yd = y;
      for (int x = 0; x < W; ++x) {
        const double xd = x;
        // The line through the pixel in double, stored as floats; everything after in single precision.
        const float a = static_cast<float>(E[0] * xd + E[1] * yd + E[2]);
        const float b = static_cast<float>(E[3] * xd + E[4] * yd + E[5]);
        const float c = static_cast<float>(E[6] * xd + E[7] * yd + E[8]);
        angle[x] = std::fabs(std::atan2(-a, b));
        dirX[x] = -c / a;
        dirY[x] = c / b;
      }
    }
  });
}

void EpCornerDetector::ComputeEpipolarGradient(float scale, int diameter, int lineSkip, int margin) {
  if (diameter < 1 || lineSkip < 1 || m_image.Empty()) return;
  ComputeDerivatives(scale, diameter);

  const int W = Width(), H = Height();
  const int m = (diameter - 1) / 2;
  // The columns [first, last] to compute in each row; first > last means the row is left alone.
  std::vector<int> first(static_cast<size_t>(H), INT_MAX), last(static_cast<size_t>(H), -1);
  auto include = [&](long long y, int x0, int x1) {
    if (y < 0 || y >= H || x0 > x1) return;
    first[static_cast<size_t>(y)] = std::min(first[static_cast<size_t>(y)], x0);
    last[static_cast<size_t>(y)] = std::max(last[static_cast<size_t>(y)], x1);
  };
  // Three rows out of every lineSkip of the band that the filter covers wholly.
  for (int y = m; y <= H - m - 1; ++y) {
    if ((y - m + 1) % lineSkip < 3) include(y, m, W - m - 1);
  }
  // Every row and column that ExtractCorners reads: its rows, their neighbours, and one column beyond
  // the scanned ones on either side. With margin = m this adds row and column m - 1 and the last + 1.
  margin = std::max(margin, 1);
  if (static_cast<long long>(W) - margin > margin) {
    for (long long y = margin; y < static_cast<long long>(H) - margin; y += lineSkip) {
      for (long long r = y - 1; r <= y + 1; ++r) include(r, margin - 1, W - margin);
    }
  }

  for (int y = 0; y < H; ++y) {
    if (first[static_cast<size_t>(y)] > last[static_cast<size_t>(y)]) continue;
    const float* gx = m_derivX.Row(y);
    const float* gy = m_derivY.Row(y);
    const float* dirX = m_dirX.Row(y);
    const float* dirY = m_dirY.Row(y);
    float* gradient = m_epiGradient.Row(y);
    for (int x = first[static_cast<size_t>(y)]; x <= last[static_cast<size_t>(y)]; ++x) {
      const float dx = dirX[x], dy = dirY[x];
      const float norm = std::sqrt(dx * dx + dy * dy);
      // Not a number where a, b or c is 0 (or before any geometry): such a pixel is never accepted.
      gradient[x] = std::fabs((gx[x] * dx + gy[x] * dy) / norm);
    }
  }
}

void EpCornerDetector::ExtractCorners(FeaturePointList& points, int margin, int lineSkip, int columnSkip,
                                      float threshold) {
  ExtractEpipolarCorners(m_epiGradient, m_lineAngle, margin, lineSkip, columnSkip, threshold, points);
}

void EpCornerDetector::Detect(FeaturePointList& points, float scale, int diameter, float threshold,
                              int windowRadius, int lineSkip, int columnSkip, bool clearFirst) {
  if (clearFirst) points.Clear();
  if (diameter < 1 || lineSkip < 1 || columnSkip < 1 || m_image.Empty()) return;
  const int margin = std::max({(diameter - 1) / 2, windowRadius, 1});
  ComputeEpipolarGradient(scale, diameter, lineSkip, margin);
  ExtractCorners(points, margin, lineSkip, columnSkip, threshold);
}

}  // namespace tessaly
