#pragma once

#include <string>

#include "imaging/DecodedRows.h"

namespace tessaly {

// Decodes a TIFF file to 3-channel BGR rows as OpenCV's TIFF decoder does for cv::imread with
// cv::IMREAD_COLOR: through libtiff's RGBA interface, a strip or a row of tiles at a time, with the
// same calls, so the pixels are the same. Takes 8- and 16-bit unsigned samples, gray (one sample) or RGB
// (three, or four with alpha), in the stored orientation (top-left), in any compression libtiff reads.
// Returns false for every other file, when libtiff cannot be loaded and when it fails on the data, so
// that the caller can hand the file to the library. libtiff is loaded the first time a TIFF is read.
bool DecodeTiff(const std::string& path, DecodedRows& rows);

}  // namespace tessaly
