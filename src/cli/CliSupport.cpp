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

FeaturePointList ReadFeaturePointsOrThrow(const std::string& path, const GrayImage& image, int windowRadius) {
  FileResult<FeaturePointFileContents> contents =
      ReadFeaturePointFile(path, image.Width(), image.Height(), windowRadius);
  if (!contents.Ok()) throw InputError(contents.error);
  if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
  return std::move(contents.value.points);
}

}  // namespace tessaly::cli
