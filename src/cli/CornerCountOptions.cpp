#include "cli/CornerCountOptions.h"

namespace tessaly::cli {

void AddCornerCountOptions(Options& options) {
  options
      .Value("corners-per-megapixel", "D",
             "Harris: keep the round(D x width x height / 10^6) strongest corners of each image instead of "
             "those above --harris-threshold1/2")
      .Value("max-corners1", "N", "Harris: keep the N strongest corners of image 1 instead of those above "
                                  "--harris-threshold1")
      .Value("max-corners2", "N", "Harris: keep the N strongest corners of image 2 instead of those above "
                                  "--harris-threshold2");
}

CornerCountRequest ReadCornerCountOptions(const Options& options) {
  CornerCountRequest request;
  if (options.Given("corners-per-megapixel")) {
    const float d = options.GetFloat("corners-per-megapixel");
    if (d < 0) throw UsageError("--corners-per-megapixel must not be negative");
    request.perMegapixel = d;
  }
  for (int k = 0; k < 2; ++k) {
    const std::string name = "max-corners" + std::to_string(k + 1);
    if (!options.Given(name)) continue;
    const int n = options.GetInt(name);
    if (n < 0) throw UsageError("--" + name + " must not be negative");
    if (request.perMegapixel) throw UsageError("give --corners-per-megapixel or --" + name + ", not both");
    request.maxCorners[static_cast<size_t>(k)] = n;
  }
  for (int k = 0; k < 2; ++k) {
    const std::string threshold = "harris-threshold" + std::to_string(k + 1);
    if ((request.perMegapixel || request.maxCorners[static_cast<size_t>(k)]) && options.Given(threshold)) {
      throw UsageError("--" + threshold + " and a corner count for image " + std::to_string(k + 1) +
                       " exclude each other");
    }
  }
  return request;
}

void CheckCornerCountDetector(const CornerCountRequest& request, const std::string& detector) {
  if (!CornerCountsFit(request, detector)) {
    throw UsageError("corner counts apply to --detector harris or both");
  }
}

}  // namespace tessaly::cli
