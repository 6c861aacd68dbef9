#include "workspace/MemoryEstimate.h"

#include <cstddef>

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

}  // namespace tessaly
