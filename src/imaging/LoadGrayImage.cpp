#include "imaging/LoadGrayImage.h"

#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "imaging/ImageOps.h"

namespace tessaly {

std::optional<GrayImage> LoadGrayImage(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<GrayImage> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  if (!std::ifstream(path, std::ios::binary).good()) return fail("cannot open the file");
  cv::Mat colour;
  try {
    // The pixels as stored: an EXIF orientation tag must not turn the image, since geometry, point
    // and match files refer to the stored grid (and width and height would swap).
    colour = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  } catch (const cv::Exception&) {
    colour.release();
  }
  if (colour.empty()) return fail("not an image file that can be read");
  return ColorToGray(colour);
}

}  // namespace tessaly
