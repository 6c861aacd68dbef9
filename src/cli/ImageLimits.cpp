/*
 * Refuses images above a limit by their headers alone. CheckImagesOrThrow measures up to three
 * images first and compares them with the limit afterwards, so it has to run before the caller
 * loads any pixels.
 */
#include "cli/ImageLimits.h"

#include <array>
#include <cmath>
#include <optional>

#include "imaging/ImageFileHeader.h"

namespace tessaly::cli {

void AddImageLimitOption(Options& options) {
  options.Value("max-megapixels", "MP",
                "largest image read, in megapixels; a larger one is refused before it is decoded",
                std::to_string(kDefaultMaxMegapixels));
}

void CheckImagesOrThrow(const Options& options, const std::vector<std::string>& paths, const PlannedWork& work) {
  const float limit = options.GetFloat("max-megapixels");
  // The negated form also refuses NaN, for which every comparison is false.
  if (!(limit > 0)) throw UsageError("--max-megapixels must be a positive number");
  std::array<long long, 3> pixels{0, 0, 0};
  std::array<ImageFileHeader, 3> headers;
  for (size_t k = 0; k < paths.size() && k < 3; ++k) {
    // An empty slot keeps its 0 pixels, and the other images keep their places in the array.
    if (paths[k].empty()) continue;
    std::string error;
    const std::optional<ImageFileHeader> header = ReadImageFileHeader(paths[k], &error);
    if (!header) throw InputError(error);
    pixels[k] = header->Pixels();
    headers[k] = *header;
  }
  // A second loop, because the memory estimate in the message needs the sizes of all the images,
  // not just those up to the first one too large.
  for (size_t k = 0; k < paths.size() && k < 3; ++k) {
    if (!AboveMegapixelLimit(pixels[k], limit)) continue;
    throw InputError(paths[k] + ": " + DescribeImageSize(headers[k].width, headers[k].height) +
                     " is above the limit of " + options.Get("max-megapixels") +
                     " megapixels; this run would need about " + FormatGigabytes(EstimateWorkBytes(pixels, work)) +
                     " of memory. Give --max-megapixels " + std::to_string(MegapixelsToAllow(pixels[k])) +
                     " or more to go ahead.");
  }
}

}  // namespace tessaly::cli
