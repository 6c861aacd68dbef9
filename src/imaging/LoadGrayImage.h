#pragma once

#include <optional>
#include <string>

#include "imaging/ImageBuffer.h"

namespace tessaly {

// Reads a BMP, PNG, JPEG, PNM or TIFF file (known by its signature; no other decoder sees the file), as
// 3-channel colour whatever it holds, and converts it to an 8-bit gray image of the same size, pixels as
// stored (neither an EXIF nor a TIFF orientation tag is applied). The libraries' own stderr lines are
// silenced. On failure returns nothing and, if error is given, says why, naming the file: it cannot be
// opened (with the system's reason), is no such image, cannot be decoded (also when the data hold an
// image of another size than the header's), or memory ran out. If warning is given, it is set when the
// image was read from a file cut short (the missing part is filled by the decoder).
std::optional<GrayImage> LoadGrayImage(const std::string& path, std::string* error = nullptr,
                                       std::string* warning = nullptr);

}  // namespace tessaly
