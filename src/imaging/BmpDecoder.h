#pragma once

#include <string>

#include "imaging/DecodedRows.h"

namespace tessaly {

// Decodes an uncompressed Windows bitmap of 8 bits (palette) or 24 bits per pixel, stored bottom-up or
// top-down, to 3-channel BGR rows as OpenCV's BMP decoder does for cv::imread with cv::IMREAD_COLOR
// (palette entries beyond the palette read as black). Returns false for every other file (OS/2 headers,
// other depths, run-length or bit-field compression, a palette of more than 256 colours, data shorter
// than the image), so that the caller can hand it to the library.
bool DecodeBmp(const std::string& path, DecodedRows& rows);

}  // namespace tessaly
