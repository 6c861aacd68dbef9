/*
 * Declares the options that ask for a number of Harris corners and reads them into one request. A
 * field is set only when its option was given, so an empty request means that the thresholds
 * decide.
 */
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
  if (options.Given("corners-per-megapixel")) request.perMegapixel = options.GetFloat("corners-per-megapixel");
  for (size_t k = 0; k < 2; ++k) {
    // The options count images from 1 and the array from 0: k = 0 reads max-corners1.
    const std::string name = "max-corners" + std::to_string(k + 1);
    if (options.Given(name)) request.maxCorners[k] = options.GetInt(name);
  }
  // Runs last because the rules concern combinations, including thresholds that are not part of
  // the request.
  CheckCornerCounts(request, {options.Given("harris-threshold1"), options.Given("harris-threshold2")});
  return request;
}

}  // namespace tessaly::cli
