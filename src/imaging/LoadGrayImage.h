#pragma once

#include <optional>
#include <string>

#include "imaging/ImageBuffer.h"

namespace tessaly {

// Reads any file OpenCV can decode, as 3-channel colour whatever it holds, and converts it to an
// 8-bit gray image of the same size, pixels as stored (an EXIF orientation tag is not applied). On
// failure returns nothing and, if error is given, says why.
std::optional<GrayImage> LoadGrayImage(const std::string& path, std::string* error = nullptr);

}  // namespace tessaly
