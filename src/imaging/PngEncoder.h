#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace tessaly {

// Encodes an 8- or 16-bit image with 1 (gray), 3 (BGR) or 4 (BGRA) channels as PNG with the settings of
// OpenCV's own PNG encoder at its defaults (sub filter, fastest zlib level, run-length strategy), so
// the bytes are those of cv::imencode(".png", image). Returns false on a libpng error or another type.
// 8-bit gray and colour images are written by EncodeRunLengthPng where it can (the same bytes, several
// times faster), all others by libpng.
bool EncodePng(const cv::Mat& image, std::vector<unsigned char>& bytes);

// The same with libpng for every image.
bool EncodePngWithLibrary(const cv::Mat& image, std::vector<unsigned char>& bytes);

}  // namespace tessaly
