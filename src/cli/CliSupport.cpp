#include "cli/CliSupport.h"

#include "cli/Command.h"
#include "files/FeaturePointFile.h"
#include "imaging/LoadGrayImage.h"

namespace tessaly::cli {

GrayImage LoadImageOrThrow(const std::string& path) {
  std::string error;
  std::optional<GrayImage> image = LoadGrayImage(path, &error);
  if (!image) throw InputError(error);
  return std::move(*image);
}

void WriteFeaturePointsOrThrow(const std::string& path, const FeaturePointList& points) {
  std::string error;
  if (!WriteFeaturePointFile(path, points, &error)) throw InputError(error);
}

}  // namespace tessaly::cli
