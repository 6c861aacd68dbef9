#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace tessaly {

// Decodes a JPEG file with one or three components to 3-channel BGR as OpenCV's JPEG decoder does for
// cv::imread with cv::IMREAD_COLOR (libjpeg's defaults, its BGR output, EXIF orientation not applied).
// Returns an empty matrix for anything else (four components, no Huffman tables, a libjpeg error), so
// that the caller can hand the file to the library.
cv::Mat DecodeJpegAsBgr(const std::string& path);

}  // namespace tessaly
