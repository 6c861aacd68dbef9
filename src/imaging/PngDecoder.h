#pragma once

#include <string>

#include "imaging/DecodedRows.h"

namespace tessaly {

// Decodes a PNG file of any kind to 3-channel BGR rows as OpenCV's PNG decoder does for cv::imread with
// cv::IMREAD_COLOR: libpng with that decoder's transformations (16-bit samples cut to their high byte,
// alpha and transparency dropped, palettes and 1, 2 and 4-bit gray expanded, gray copied to the three
// channels, no gamma correction, interlacing undone). A gray image goes as gray rows to a target that
// keeps them. Returns false on any libpng error and for an image beyond the library's default size
// limits, so that the caller can hand the file to the library (which then fails or decides alike).
bool DecodePng(const std::string& path, DecodedRows& rows);

}  // namespace tessaly
