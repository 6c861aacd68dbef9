#pragma once

#include <string>

#include "imaging/DecodedRows.h"

namespace tessaly {

// Decodes a JPEG file with one or three components to 3-channel BGR rows as OpenCV's JPEG decoder does
// for cv::imread with cv::IMREAD_COLOR (libjpeg's defaults, its BGR output, EXIF orientation not
// applied). Returns false for anything else (four components, no Huffman tables, a libjpeg error), so
// that the caller can hand the file to the library.
bool DecodeJpeg(const std::string& path, DecodedRows& rows);

}  // namespace tessaly
