// tessaly-cli detect: feature points of images 1 and 2, written as .corners files.

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/GeometryOptions.h"
#include "cli/Options.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {
namespace {

enum class Method { Harris, Epipolar, Both };

Method ParseMethod(const std::string& text) {
  if (text == "harris") return Method::Harris;
  if (text == "epipolar") return Method::Epipolar;
  if (text == "both") return Method::Both;
  throw UsageError("--method must be harris, epipolar or both, not '" + text + "'");
}

// The dialog's range check of the skips and the filter diameter.
int GetIntInRange(const Options& options, const std::string& name, int low, int high) {
  const int value = options.GetInt(name);
  if (value < low || value > high) {
    throw UsageError("--" + name + " must lie in " + std::to_string(low) + " .. " + std::to_string(high) +
                     ", not " + std::to_string(value));
  }
  return value;
}

int RunDetect(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli detect --image1 A --image2 B --out1 A.corners --out2 B.corners [--method harris|epipolar|both]\n"
      "       [--fm F.FM --tm T.TM [--no-pvt] | --cameras P1 P2 P3] [options]",
      "Detects feature points in images 1 and 2 and writes one feature point file per image (one\n"
      "\"x y\" line per point). harris: minimum-eigenvalue corners. epipolar: pixels whose gradient\n"
      "along the epipolar line is a strict local maximum above the threshold (needs the geometry;\n"
      "image 2 is scanned at every line and column). both: the Harris points, then the epipolar-\n"
      "gradient points behind them, each position kept once at its first place.");
  options.Value("image1", "FILE", "image 1")
      .Value("image2", "FILE", "image 2")
      .Value("out1", "FILE", "feature point file written for image 1")
      .Value("out2", "FILE", "feature point file written for image 2")
      .Value("method", "METHOD", "harris, epipolar or both", "harris")
      .Value("harris-threshold1", "T", "minimum-eigenvalue threshold in image 1", "2")
      .Value("harris-threshold2", "T", "minimum-eigenvalue threshold in image 2", "2")
      .Value("window-radius", "R", "border kept free of points (the correlation window radius)", "4")
      .Value("eg-detect-threshold", "T", "epipolar-gradient threshold", "60")
      .Value("line-skip", "L", "detect on every L-th line of image 1 (1 .. 1000)", "5")
      .Value("column-skip", "C", "detect on every C-th column of image 1 (1 .. 1000)", "1")
      .Value("derivative-scale", "S", "scale of the derivative filters", "2")
      .Value("filter-diameter", "N", "diameter of the derivative filters (1 .. 1000)", "9");
  AddGeometryOptions(options);
  if (!options.Parse(args)) return 0;

  const Method method = ParseMethod(options.Get("method"));
  const float threshold1 = options.GetFloat("harris-threshold1");
  const float threshold2 = options.GetFloat("harris-threshold2");
  const int windowRadius = options.GetInt("window-radius");
  const float egThreshold = options.GetFloat("eg-detect-threshold");
  const int lineSkip = GetIntInRange(options, "line-skip", 1, 1000);
  const int columnSkip = GetIntInRange(options, "column-skip", 1, 1000);
  const float scale = options.GetFloat("derivative-scale");
  const int diameter = GetIntInRange(options, "filter-diameter", 1, 1000);
  const std::string image1 = options.Get("image1"), image2 = options.Get("image2");
  const std::string out1 = options.Get("out1"), out2 = options.Get("out2");
  const std::optional<Geometry> geometry = ReadGeometryOptions(options, method != Method::Harris);

  ImageTriplet workspace;
  workspace.SetImage(0, LoadImageOrThrow(image1));
  workspace.SetImage(1, LoadImageOrThrow(image2));
  if (geometry) workspace.SetGeometry(geometry->T.data(), geometry->F.data());

  if (method != Method::Epipolar) workspace.DetectHarris(threshold1, threshold2, windowRadius);
  if (method != Method::Harris) {
    workspace.DetectEpipolarGradient(scale, diameter, egThreshold, windowRadius, lineSkip, columnSkip,
                                     method == Method::Epipolar);
  }
  if (method == Method::Both) workspace.RemoveDuplicateFeatures();

  WriteFeaturePointsOrThrow(out1, *workspace.GetFeatureList(0));
  WriteFeaturePointsOrThrow(out2, *workspace.GetFeatureList(1));
  std::cout << "Image 1: " << workspace.GetFeatureList(0)->Count() << " points -> " << out1 << "\n"
            << "Image 2: " << workspace.GetFeatureList(1)->Count() << " points -> " << out2 << "\n";
  return 0;
}

const CommandRegistrar registrar({"detect", "detect feature points in images 1 and 2", RunDetect});

}  // namespace
}  // namespace tessaly::cli
