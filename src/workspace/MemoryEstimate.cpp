#include "workspace/MemoryEstimate.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace tessaly {

std::uint64_t EstimateWorkBytes(const std::array<long long, 3>& pixels, const PlannedWork& work) {
  // Bytes per pixel. Every image: 3 of decoded colour and 1 of gray.
  constexpr std::uint64_t kImage = 4;
  // Images 1 and 2: the corner response (4) and the detector of epipolar-gradient points (seven float
  // images, 28), made with the image; the minimum-eigenvalue computation's derivative and covariance
  // images (20) while it runs; the filtering of the derivative images (8); a picture and its encoding (2).
  constexpr std::uint64_t kDetectors = 4 + 28, kCorners = 20, kEpipolar = 8, kPictures = 2;
  std::uint64_t total = 0;
  for (int k = 0; k < 3; ++k) {
    const long long count = pixels[static_cast<std::size_t>(k)];
    const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    std::uint64_t perPixel = kImage;
    if (k < 2) {
      perPixel += kDetectors;
      if (work.corners) perPixel += kCorners;
      if (work.epipolarGradient) perPixel += kEpipolar;
      if (work.pictures) perPixel += kPictures;
    }
    total += n * perPixel;
  }
  return total;
}

bool AboveMegapixelLimit(long long pixels, double limitMegapixels) {
  return !(static_cast<double>(pixels) / 1e6 <= limitMegapixels);
}

long long MegapixelsToAllow(long long pixels) {
  return static_cast<long long>(std::ceil(static_cast<double>(pixels) / 1e6));
}

std::string DescribeImageSize(int width, int height) {
  char text[96];
  std::snprintf(text, sizeof text, "%d x %d pixels (%.1f megapixels)", width, height,
                static_cast<double>(width) * height / 1e6);
  return text;
}

std::string FormatGigabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return text;
}

}  // namespace tessaly
