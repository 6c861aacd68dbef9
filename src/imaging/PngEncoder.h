#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace tessaly {

// Encodes an 8- or 16-bit image with 1 (gray), 3 (BGR) or 4 (BGRA) channels as PNG: the rows with the
// sub filter, one zlib stream from libdeflate at its fastest level, framed as PNG chunks. The file decodes to the image's pixels; its bytes
// are not those of another encoder (the pictures promise pixels, not bytes). Returns false for another
// type, an empty image or where the compressor cannot be had.
bool EncodePng(const cv::Mat& image, std::vector<unsigned char>& bytes);

// The same with libpng for every image (OpenCV's settings): the slower reference that the benchmark and
// the tests compare with.
bool EncodePngWithLibrary(const cv::Mat& image, std::vector<unsigned char>& bytes);

}  // namespace tessaly
