#pragma once
// What an image file says about itself before any pixel is decoded: its format, known by the signature
// at its start, and its size, from its header. Only the formats the tool means to read are recognised
// (BMP, PNG, JPEG, the PNM family and TIFF), so that no other decoder of the image library ever sees a
// file; and a file that ends before its image data do (a JPEG without its end marker, a PNG without
// its last chunk, a BMP shorter than its pixels) is marked as cut short.

#include <optional>
#include <string>

namespace tessaly {

struct ImageFileHeader {
  std::string format;  // "BMP", "PNG", "JPEG", "PNM", "TIFF"
  int width = 0;
  int height = 0;
  bool cutShort = false;
  // TIFF: the first Orientation tag, 1-8 (1, the rows as stored, for every other format and for a
  // missing or invalid tag). The image library turns a TIFF by it; the loader turns it back.
  int orientation = 1;
  long long Pixels() const { return static_cast<long long>(width) * height; }
};

// Reads the header of the file. On failure returns nothing and sets error to "<path>: <why>": the file
// cannot be opened (with the system's reason), is not a regular file, is not an image format this tool
// reads, or its header is damaged.
std::optional<ImageFileHeader> ReadImageFileHeader(const std::string& path, std::string* error = nullptr);

}  // namespace tessaly
