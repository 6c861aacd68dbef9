#pragma once
// The few whole-image operations the detectors and displays need, done by OpenCV on our buffers.

#include <vector>

#include <opencv2/core.hpp>

#include "imaging/ImageBuffer.h"

namespace tessaly {

// Luminance of a 3-channel 8-bit BGR image (OpenCV's weights 0.299 R + 0.587 G + 0.114 B, rounded).
GrayImage ColorToGray(const cv::Mat& bgr);

// The image as stored, from the image as shown under a TIFF or EXIF orientation (1-8: 1 as stored, 2
// mirrored left to right, 3 turned by 180 degrees, 4 mirrored top to bottom, 5 transposed, 6 turned a
// quarter clockwise, 7 transposed and turned by 180 degrees, 8 turned a quarter counterclockwise).
GrayImage StoredFromShown(const GrayImage& shown, int orientation);

// A gray buffer holding a copy of any 8-bit one-channel matrix.
GrayImage GrayFromMat(const cv::Mat& gray);

// dst(x, y) = sum over the n x n kernel of kernel[j n + i] * src(x + i - anchor, y + j - anchor),
// anchor = n / 2 (integer division): the kernel is applied unflipped. Pixels outside the source are
// taken mirrored about the edge pixel (OpenCV's default border). OpenCV switches to the DFT for large n.
// dst must have the size of src and be a different buffer.
void Convolve2D(const FloatImage& src, FloatImage& dst, const std::vector<float>& kernel, int n);

}  // namespace tessaly
