#pragma once
// Minimum-eigenvalue ("Harris" in the dialog) corner detector for one 8-bit gray image.

#include "detection/CornerCount.h"
#include "imaging/ImageBuffer.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

// OpenCV 4 divides the minimum-eigenvalue response of an 8-bit image by (4 * 3 * 255)^2, so every
// response lies below about 1. We multiply it by (4 * 3)^2 = 144: the response of unnormalised 3x3
// Sobel derivatives summed over the 3x3 block, on intensities in 0..1. The dialog's default
// threshold 2 then keeps the strong corners of a photograph instead of nothing.
constexpr double kCornerResponseScale = 144.0;

class CornerDetector {
 public:
  CornerDetector(int width, int height);
  virtual ~CornerDetector() = default;

  // Remembers the image to detect in (not copied; it must outlive the next Detect).
  void SetSource(const GrayImage* source) { m_source = source; }

  // Replaces points with the pixels whose response is above threshold and strictly above all eight
  // neighbours, scanned in raster order at least border pixels inside the image (border >= 1). The
  // response is formed and scanned strip by strip and never kept whole: the points are those of
  // ExtractLocalMaxima on ComputeMinEigenResponse's image.
  void Detect(FeaturePointList& points, float threshold, int border);
  // The same with the threshold given or chosen by count (see ExtractStrongestMaxima); returns the
  // threshold in force, with which Detect gives the same points.
  CornerCountChoice Detect(FeaturePointList& points, const CornerSelection& selection, int border);

 private:
  bool SourceFits() const;

  int m_width, m_height;
  const GrayImage* m_source = nullptr;
};

// The minimum-eigenvalue response of an 8-bit image on our scale (block 3, aperture 3).
void ComputeMinEigenResponse(const GrayImage& source, FloatImage& response);

// The strict 3x3 local-maximum scan shared by the detector and its tests.
void ExtractLocalMaxima(const FloatImage& response, float threshold, int border, FeaturePointList& points);

}  // namespace tessaly
