#pragma once
// Epipolar-gradient corner detector for one image: finds pixels where the image changes strongly along
// the epipolar line through them. Holds the float image, its two derivative-of-Gaussian images, the
// epipolar gradient and the per-pixel epipolar line set-up.
//
// Memory: seven float images, 28 bytes per pixel. The line coefficients a, b, c are only a step on the
// way to the direction vector and are not kept, and the length of the direction vector is recomputed
// from the stored components wherever it is needed (bitwise the value it would have had if stored).

#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

class EpCornerDetector {
 public:
  EpCornerDetector(int width, int height);  // every image 0
  virtual ~EpCornerDetector() = default;

  // Empties points first when clearFirst, then appends the detected points in raster order of the
  // sampled grid. margin = max((diameter - 1) / 2, windowRadius, 1). A diameter, line skip or column
  // skip below 1 detects nothing.
  virtual void Detect(FeaturePointList& points, float scale, int diameter, float threshold, int windowRadius,
                      int lineSkip, int columnSkip, bool clearFirst);

  // M: 3x3 row-major; F for image 1's detector, F transposed for image 2's. Precomputes, for every
  // pixel, the direction of the epipolar line through it and that line's folded angle in [0, pi].
  virtual void SetEpipolarGeometry(const float M[9]);

  // Appends the pixels of the grid (margin + k lineSkip, margin + j columnSkip) whose epipolar gradient
  // is above threshold and a strict maximum across a neighbour pair the line's angle allows.
  virtual void ExtractCorners(FeaturePointList& points, int margin, int lineSkip, int columnSkip,
                              float threshold);

  // Recomputes both derivative images, then the epipolar gradient on the band rows
  // m + k lineSkip - 1 .. m + k lineSkip + 1 (m = (diameter - 1) / 2) and, so that ExtractCorners with
  // the same margin and line skip never reads a value left from an earlier detection, on every row and
  // column it reads. Other pixels of the gradient keep their values.
  virtual void ComputeEpipolarGradient(float scale, int diameter, int lineSkip, int margin);

  // Converts an 8-bit image of the detector's size (others are ignored) to float gray levels.
  void LoadSource(const GrayImage& gray);
  // Both derivative images from the current float image (diameter >= 1; otherwise nothing happens).
  void ComputeDerivatives(float scale, int diameter);
  const FloatImage& GetDerivativeX() const { return m_derivX; }
  const FloatImage& GetDerivativeY() const { return m_derivY; }

  int Width() const { return m_image.Width(); }
  int Height() const { return m_image.Height(); }
  const FloatImage& Image() const { return m_image; }
  const FloatImage& EpipolarGradient() const { return m_epiGradient; }
  const FloatImage& LineAngle() const { return m_lineAngle; }
  const FloatImage& DirectionX() const { return m_dirX; }
  const FloatImage& DirectionY() const { return m_dirY; }
  const double* LineMatrix() const { return m_lineMatrix; }  // E = M' S M, row-major

 private:
  FloatImage m_image;
  FloatImage m_epiGradient;
  FloatImage m_derivX;
  FloatImage m_derivY;
  FloatImage m_lineAngle;  // |atan2(-a, b)| of the line (a, b, c) through the pixel
  FloatImage m_dirX;       // -c / a
  FloatImage m_dirY;       // c / b
  double m_lineMatrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The derivative-of-Gaussian kernels of the detector: n x n, row-major, sample positions -n/2 + i with
// n/2 a real division, weights c2 u exp(c1 (u^2 + v^2)) (x) and c2 v exp(c1 (u^2 + v^2)) (y) in single
// precision, c1 = -1 / (2 scale), c2 = -1 / scale^2. A scale of 0 gives not-a-number weights.
void BuildDerivativeKernels(float scale, int diameter, std::vector<float>& kernelX, std::vector<float>& kernelY);

// The scan of ExtractCorners on given gradient and angle images of one size (margin clamped to >= 1).
// Appends to points; lineSkip and columnSkip below 1 scan nothing.
void ExtractEpipolarCorners(const FloatImage& gradient, const FloatImage& angle, int margin, int lineSkip,
                            int columnSkip, float threshold, FeaturePointList& points);

}  // namespace tessaly
