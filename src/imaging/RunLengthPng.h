#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace tessaly {

// The PNG file libpng 1.6 writes for an 8-bit gray or BGR image with the sub filter, zlib level 1 and
// the run-length strategy (the settings of EncodePng), written without libpng: the same signature,
// header, IDAT chunks of 8192 bytes and end chunk, and a zlib stream of the same bytes. Returns false,
// with `bytes` undefined, for any other image and where only zlib itself can tell the bytes (a block it
// may store); the caller then encodes with libpng.
bool EncodeRunLengthPng(const cv::Mat& image, std::vector<unsigned char>& bytes);

}  // namespace tessaly
