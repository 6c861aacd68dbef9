// tessaly-cli detect: feature points of images 1 and 2, written as .corners files.

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {
namespace {

int RunDetect(const std::vector<std::string>& args) {
  Options options("tessaly-cli detect --image1 A --image2 B --out1 A.corners --out2 B.corners [options]",
                  "Detects minimum-eigenvalue corners in images 1 and 2 and writes one feature point\n"
                  "file per image (one \"x y\" line per point, in raster order).");
  options.Value("image1", "FILE", "image 1")
      .Value("image2", "FILE", "image 2")
      .Value("out1", "FILE", "feature point file written for image 1")
      .Value("out2", "FILE", "feature point file written for image 2")
      .Value("harris-threshold1", "T", "response threshold in image 1", "2")
      .Value("harris-threshold2", "T", "response threshold in image 2", "2")
      .Value("window-radius", "R", "border kept free of points (the correlation window radius)", "4");
  if (!options.Parse(args)) return 0;
  const float threshold1 = options.GetFloat("harris-threshold1");
  const float threshold2 = options.GetFloat("harris-threshold2");
  const int windowRadius = options.GetInt("window-radius");
  const std::string out1 = options.Get("out1"), out2 = options.Get("out2");

  ImageTriplet workspace;
  workspace.SetImage(0, LoadImageOrThrow(options.Get("image1")));
  workspace.SetImage(1, LoadImageOrThrow(options.Get("image2")));
  workspace.DetectHarris(threshold1, threshold2, windowRadius);

  WriteFeaturePointsOrThrow(out1, *workspace.GetFeatureList(0));
  WriteFeaturePointsOrThrow(out2, *workspace.GetFeatureList(1));
  std::cout << "Image 1: " << workspace.GetFeatureList(0)->Count() << " points -> " << out1 << "\n"
            << "Image 2: " << workspace.GetFeatureList(1)->Count() << " points -> " << out2 << "\n";
  return 0;
}

const CommandRegistrar registrar({"detect", "detect feature points in images 1 and 2", RunDetect});

}  // namespace
}  // namespace tessaly::cli
