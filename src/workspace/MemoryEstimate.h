#pragma once
// About how much memory a run of the workspace needs for images of given sizes, so that an image too
// large for the machine is refused from its header, before any pixel is decoded.

#include <array>
#include <cstdint>
#include <string>

namespace tessaly {

struct PlannedWork {
  bool corners = false;           // minimum-eigenvalue detection in images 1 and 2
  bool epipolarGradient = false;  // epipolar-gradient detection or matching (derivative images)
  bool pictures = false;          // the annotated pictures of images 1 and 2
};

// Bytes for images 1, 2, 3 of these pixel counts (0: no image): every image while it is decoded (colour)
// and kept (gray), the detectors of images 1 and 2 and what the planned steps hold at their peak.
std::uint64_t EstimateWorkBytes(const std::array<long long, 3>& pixels, const PlannedWork& work);

// The largest image, in megapixels, that the programs read without being told more: a 50-megapixel
// camera image passes with room to spare.
constexpr int kDefaultMaxMegapixels = 100;

// Whether an image of `pixels` is above a limit in megapixels, and the whole megapixels a limit must
// reach to take it: the one rule of every face (--max-megapixels, max_megapixels).
bool AboveMegapixelLimit(long long pixels, double limitMegapixels);
long long MegapixelsToAllow(long long pixels);

// How messages give an image's size and an estimate: "20000 x 20000 pixels (400.0 megapixels)", "23.2 GB".
std::string DescribeImageSize(int width, int height);
std::string FormatGigabytes(std::uint64_t bytes);

}  // namespace tessaly
