#pragma once
// Image files in and out without OpenCV's codec module at start-up. That module pulls in about 130
// shared libraries (GDAL, DICOM, HDF5, ...), whose loading took longer than a whole run on a small
// triplet. The common cases are done here with libjpeg, libpng and libtiff, the libraries the module
// itself uses, called with the module's own settings, so pixels and file bytes are the same; everything
// else goes to the module, loaded the first time something needs it, through our libtessaly-codecs.so
// (imaging/CodecEntryPoints.h).

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "imaging/ImageBuffer.h"

namespace tessaly {

// What cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION) gives, as 3-channel BGR, or
// an empty matrix when the file cannot be decoded. `format` is the file's format as its header names
// it ("JPEG", "PNG", "PNM", ...) and `cutShort` whether the file ends before its image data: baseline
// and progressive JPEG with one or three components, PNG, binary 8-bit PNM and 8- or 16-bit gray or RGB
// TIFF are decoded here, the rest (and anything that fails here) by the library.
cv::Mat ReadColourImage(const std::string& path, const std::string& format, bool cutShort);

// The gray image that ColorToGray makes of ReadColourImage(path, format, cutShort), for the files
// decoded here; nothing for the others. The colour rows are converted in small bands as they are
// decoded, so the colour image never exists as a whole (its memory and its first-touch cost); a gray
// PNG goes to the gray image directly.
std::optional<GrayImage> ReadGrayImageDirectly(const std::string& path, const std::string& format, bool cutShort);

// cv::imread(path, flags) of the library's codec module, `format` and `cutShort` as the file's header
// gives them. A PNG cut short gives an empty matrix without going to the module: libpng refuses it at
// the missing data anyway, and the module would first take as much memory as the cut chunk's length
// claims (up to 2 GB for a file of a few hundred bytes).
cv::Mat ReadImageWithLibrary(const std::string& path, const std::string& format, bool cutShort, int flags);

// cv::imencode(extension, image, bytes) with default parameters: PNG of 8- and 16-bit images with 1, 3
// or 4 channels is encoded here, every other case by the library (which throws cv::Exception where
// cv::imencode does). Returns false when the image cannot be encoded or the library cannot be loaded.
bool EncodeImage(const std::string& extension, const cv::Mat& image, std::vector<unsigned char>& bytes);

// Whether the library's codec module has been loaded into this process (for tests and measurements).
bool ImageLibraryLoaded();

// Why the codec module could not be loaded (the dynamic loader's message), or "" when it was loaded or
// not yet needed.
std::string ImageLibraryLoadError();

}  // namespace tessaly
