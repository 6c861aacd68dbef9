#pragma once

#include <string>

#include "imaging/DecodedRows.h"

namespace tessaly {

// Decodes a binary gray (P5) or colour (P6) PNM file with maximum value 255 to 3-channel BGR rows as
// OpenCV's PNM decoder does for cv::imread with cv::IMREAD_COLOR (gray copied to all three channels).
// Returns false for every other file (other kinds, other maximum values, a header it does not read the
// same way, data shorter than the image), so that the caller can hand the file to the library.
bool DecodePnm(const std::string& path, DecodedRows& rows);

}  // namespace tessaly
