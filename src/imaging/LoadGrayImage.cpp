#include "imaging/LoadGrayImage.h"

#include <opencv2/imgcodecs.hpp>  // the read flags

#include "imaging/ImageCodecs.h"
#include "imaging/ImageFileHeader.h"
#include "imaging/ImageOps.h"
#include "imaging/OutOfMemory.h"

namespace tessaly {

std::optional<GrayImage> LoadGrayImage(const std::string& path, std::string* error, std::string* warning) {
  auto fail = [&](const std::string& why) -> std::optional<GrayImage> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  std::string headerError;
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(path, &headerError);
  if (!header) {
    if (error) *error = headerError;
    return std::nullopt;
  }
  const std::string size = std::to_string(header->width) + " x " + std::to_string(header->height);
  cv::Mat colour;
  std::optional<GrayImage> gray;
  try {
    // The pixels as stored: an orientation tag (EXIF, TIFF) must not turn the image, since geometry, point
    // and match files refer to the stored grid (and width and height would swap).
    gray = ReadGrayImageDirectly(path, header->format, header->cutShort);
    if (!gray) {
      colour = ReadImageWithLibrary(path, header->format, header->cutShort,
                                    cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    }
    if (!gray && !colour.empty()) gray = ColorToGray(colour);
    // The library turns a TIFF by its Orientation tag whatever the flags say.
    if (gray && header->orientation != 1) gray = StoredFromShown(*gray, header->orientation);
  } catch (...) {
    if (IsAllocationFailure(std::current_exception())) return fail("out of memory reading the image, " + size);
    colour.release();
  }
  if (!gray && !ImageLibraryLoadError().empty()) {
    return fail("the " + header->format + " data cannot be decoded: OpenCV's image codec library could not be loaded (" +
                ImageLibraryLoadError() + ")");
  }
  if (!gray) {
    return fail("the " + header->format + " data cannot be decoded" +
                (header->cutShort ? " (the file is cut short)" : " (the file is damaged)"));
  }
  // The memory bound of a run rests on the header's size: an image of another size is not the one it
  // was checked for.
  if (gray->Width() != header->width || gray->Height() != header->height) {
    return fail("the " + header->format + " data cannot be decoded (they hold an image of " +
                std::to_string(gray->Width()) + " x " + std::to_string(gray->Height()) + " pixels, the header says " +
                size + ")");
  }
  if (header->cutShort && warning) {
    *warning = path + ": the " + header->format + " file is cut short; the missing part of the image is filled in";
  }
  return gray;
}

}  // namespace tessaly
