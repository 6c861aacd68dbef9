#pragma once
// Epipolar-gradient corner detector for one image: finds pixels where the image changes strongly along
// the epipolar line through them. Holds the float image, its two derivative-of-Gaussian images and the
// per-pixel epipolar line set-up.

#include <vector>

#include "imaging/ImageBuffer.h"
#include "workspace/FeaturePoint.h"

namespace tessaly {

class EpCornerDetector {
 public:
  EpCornerDetector(int width, int height);  // every image 0
  virtual ~EpCornerDetector() = default;

  // points: appended to, or replaced when clearFirst. margin = max((diameter - 1) / 2, windowRadius, 1).
  virtual void Detect(FeaturePointList& points, float scale, int diameter, float threshold, int windowRadius,
                      int lineSkip, int columnSkip, bool clearFirst);
  // M: 3x3 row-major; F for image 1's detector, F transposed for image 2's.
  virtual void SetEpipolarGeometry(const float M[9]);
  virtual void ExtractCorners(FeaturePointList& points, int margin, int lineSkip, int columnSkip,
                              float threshold);
  virtual void ComputeEpipolarGradient(float scale, int diameter, int lineSkip, int margin);

  void LoadSource(const GrayImage& gray);
  void ComputeDerivatives(float scale, int diameter);
  const FloatImage& GetDerivativeX() const { return m_derivX; }
  const FloatImage& GetDerivativeY() const { return m_derivY; }

  int Width() const { return m_image.Width(); }
  int Height() const { return m_image.Height(); }
  const FloatImage& EpipolarGradient() const { return m_epiGradient; }
  const FloatImage& LineAngle() const { return m_lineAngle; }

 private:
  FloatImage m_image;
  FloatImage m_epiGradient;
  FloatImage m_derivX;
  FloatImage m_derivY;
  FloatImage m_lineA, m_lineB, m_lineC;
  FloatImage m_lineAngle;
  FloatImage m_dirX, m_dirY, m_dirNorm;
  double m_lineMatrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The derivative-of-Gaussian kernels of the detector: n x n, row-major, sample positions -n/2 + i.
void BuildDerivativeKernels(float scale, int diameter, std::vector<float>& kernelX, std::vector<float>& kernelY);

}  // namespace tessaly
