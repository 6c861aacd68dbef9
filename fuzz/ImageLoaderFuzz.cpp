// The image loader on any bytes, as the programs use it: the header is read first (signature and size)
// and only an image of a bounded size is decoded. The size the header gives is the size decoded, since
// the megapixel bound of the programs rests on it.

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>  // the read flags

#include "MemoryFile.h"
#include "imaging/ImageCodecs.h"
#include "imaging/ImageFileHeader.h"
#include "imaging/ImageOps.h"
#include "imaging/LoadGrayImage.h"

namespace {

// The fuzzer's own bound on the decoded image, in the place of --max-megapixels.
constexpr long long kMaxPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace tessaly;
  using namespace tessaly::fuzz;
  const MemoryFile file(data, size);
  std::string error;
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(file.Path(), &error);
  if (!header) {
    Require(!error.empty(), "a header was refused without a reason");
    return 0;
  }
  Require(header->width > 0 && header->height > 0, "a header gave an empty size");
  if (header->Pixels() > kMaxPixels) return 0;
  std::string warning;
  const std::optional<GrayImage> image = LoadGrayImage(file.Path(), &error, &warning);
  if (!image) {
    Require(!error.empty(), "an image was refused without a reason");
    return 0;
  }
  Require(image->Width() == header->width && image->Height() == header->height,
          "the decoded size differs from the header's");
  // A TIFF or BMP decoded here has the pixels OpenCV's decoder gives it.
  if (header->format == "TIFF" || header->format == "BMP") {
    const std::optional<GrayImage> direct = ReadGrayImageDirectly(file.Path(), header->format, header->cutShort);
    if (direct) {
      const cv::Mat library =
          ReadImageWithLibrary(file.Path(), header->format, header->cutShort, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
      Require(!library.empty(), "an image decoded here fails in the library");
      const GrayImage expected = ColorToGray(library);
      Require(expected.Width() == direct->Width() && expected.Height() == direct->Height() &&
                  cv::norm(expected.View(), direct->View(), cv::NORM_INF) == 0,
              "an image decoded here differs from the library's pixels");
    }
  }
  return 0;
}
