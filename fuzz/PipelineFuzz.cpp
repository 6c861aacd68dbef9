// The whole pipeline on a tiny triplet made from the input: detection, matching, the disparity-gradient
// filter and the sub-pixel refinement, with a fixed three-view geometry. The first bytes choose the
// size, the detector, the matcher and a few parameters; the rest are the pixels of images 1, 2 and 3
// (repeated when the input is shorter). Every match must lie inside the images.

#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "files/GeometryFiles.h"
#include "refine/MatchRefinement.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::fuzz {
namespace {

// Three cameras of focal length 20 around a 32 x 32 image, the second moved sideways and the third up,
// so the epipolar lines run across every image and image 3 is not on the line through the others.
const Geometry& FixedGeometry() {
  static const Geometry geometry = [] {
    const ProjectionMatrix P1 = {20, 0, 16, 0, 0, 20, 16, 0, 0, 0, 1, 0};
    const ProjectionMatrix P2 = {20, 0, 16, -2, 0, 20, 16, 0, 0, 0, 1, 0};
    const ProjectionMatrix P3 = {20, 0, 16, 0, 0, 20, 16, -2, 0, 0, 1, 0};
    const FileResult<Geometry> derived = DeriveGeometry(P1, P2, P3);
    Require(derived.Ok(), "the fixed cameras give no geometry");
    return derived.value;
  }();
  return geometry;
}

struct Choice {
  int width, height;
  int detector;  // 0 Harris, 1 epipolar gradient, 2 both
  bool epipolarMatcher, filter, interiorPeak;
  int windowRadius, searchRadius3;
  float harrisThreshold;
  AlignmentMethod refinement;
};

constexpr size_t kChoiceBytes = 5;

Choice ReadChoice(const std::uint8_t* b) {
  Choice c{};
  c.width = 4 + b[0] % 29;  // 4 .. 32: smaller than any window, up to a few windows wide
  c.height = 4 + b[1] % 29;
  c.detector = b[2] % 3;
  c.epipolarMatcher = b[2] & 4;
  c.filter = !(b[2] & 8);
  c.interiorPeak = b[2] & 16;
  c.refinement = static_cast<AlignmentMethod>((b[2] >> 5) % 3);
  // The programs take any integer for these; a negative radius must not reach past the images either.
  c.windowRadius = b[3] % 8 - 2;  // -2 .. 5
  c.searchRadius3 = b[3] / 8 % 5 - 1;  // -1 .. 3
  c.harrisThreshold = static_cast<float>(b[4]) / 8;
  return c;
}

GrayImage MakeImage(int width, int height, const std::uint8_t* pixels, size_t count, size_t& at) {
  GrayImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.At(x, y) = count ? pixels[at++ % count] : 0;
  }
  return image;
}

bool Inside(const GrayImage& image, int x, int y) {
  return x >= 0 && x < image.Width() && y >= 0 && y < image.Height();
}

}  // namespace
}  // namespace tessaly::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace tessaly;
  using namespace tessaly::fuzz;
  if (size < kChoiceBytes) return 0;
  const Choice c = ReadChoice(data);
  const std::uint8_t* pixels = data + kChoiceBytes;
  const size_t count = size - kChoiceBytes;
  size_t at = 0;
  ImageTriplet workspace;
  for (int i = 0; i < 3; ++i) workspace.SetImage(i, MakeImage(c.width, c.height, pixels, count, at));
  const Geometry& geometry = FixedGeometry();
  workspace.SetGeometry(geometry.T.data(), geometry.F.data());

  // The defaults of the programs except for the chosen parameters.
  const float scale = 2;
  const int filterDiameter = 9;
  if (c.detector != 1) workspace.DetectHarris(c.harrisThreshold, c.harrisThreshold, c.windowRadius);
  if (c.detector != 0) {
    workspace.DetectEpipolarGradient(scale, filterDiameter, 60, c.windowRadius, 5, 1, c.detector == 1);
  }
  if (c.detector == 2) workspace.RemoveDuplicateFeatures();
  if (c.epipolarMatcher) {
    if (!workspace.DerivativesReady()) workspace.ComputeDerivativeImages(scale, filterDiameter);
    workspace.MatchByEpipolarGradient(40, 1, 50, scale, filterDiameter, 90);
  } else {
    workspace.MatchByCorrelation(c.windowRadius, 0.5f, 1, c.searchRadius3, c.interiorPeak);
  }
  if (c.filter) workspace.RemoveInconsistentMatches(3, 2, 1);

  const GrayImage& image1 = *workspace.GetImage(0);
  const GrayImage& image2 = *workspace.GetImage(1);
  const GrayImage& image3 = *workspace.GetImage(2);
  const Matches& matches = *workspace.GetMatches(3);
  for (const Match& m : matches) {
    Require(Inside(image1, m.x[0], m.y[0]) && Inside(image2, m.x[1], m.y[1]) && Inside(image3, m.x[2], m.y[2]),
            "a match lies outside its images");
  }
  RefinementParameters refinement;
  refinement.windowRadius = c.windowRadius;
  refinement.method = c.refinement;
  const RefinementResult refined = RefineMatches(image1, image2, image3, matches.Records(), refinement);
  Require(refined.matches.size() == static_cast<size_t>(matches.Count()), "a refined match is missing");
  return 0;
}
