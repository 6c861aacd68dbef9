// Matching and filtering: 'tessaly-cli match' (correlation or epipolar gradient) and 'tessaly-cli filter'
// on arrays, with the same core calls in the same order.

#include "ArrayConversion.h"
#include "Bindings.h"
#include "ParameterChecks.h"
#include "detection/EpCornerDetector.h"
#include "matching/Matches.h"

namespace tessaly::python {

namespace {

// Everything a matcher takes from its arguments, copied out of the arrays while the GIL is held.
struct MatcherInputs {
  GrayImage image1, image2, image3;
  // The corners that remain after ReadMatcherInputs has dropped those too close to the edge, not
  // the complete input arrays.
  FeaturePointList list1, list2;
  Matches matches;  // holds F and T
};

// The common front end of both matchers: converts the arrays, drops corners near the edge and
// loads F and T into the Matches object. It must run with the GIL held. Arguments are converted in
// the order images, corners, F, T, so with several bad ones the first in that order is reported.
MatcherInputs ReadMatcherInputs(const py::handle& image1, const py::handle& image2, const py::handle& image3,
                                const py::handle& corners1, const py::handle& corners2, const py::handle& F,
                                const py::handle& T, int windowRadius) {
  // A braced list is evaluated from left to right, so image1 is checked first. The three empty
  // braces stand for list1, list2 and matches, which are filled below.
  MatcherInputs in{ImageFromArray(image1, "image1"), ImageFromArray(image2, "image2"), ImageFromArray(image3, "image3"),
                   {}, {}, {}};
  // The points the command line keeps when it reads them from files.
  in.list1 = PointsInside(PointsFromArray(corners1, "corners1"), in.image1.Width(), in.image1.Height(), windowRadius);
  // Image 2 is measured by its own width and height, so the images may differ in size. With a
  // window radius of 5, a corner at x = 3 is dropped because it lies closer than 5 pixels to the
  // edge.
  in.list2 = PointsInside(PointsFromArray(corners2, "corners2"), in.image2.Width(), in.image2.Height(), windowRadius);
  const FundamentalMatrix fundamental = FundamentalFromArray(F, "F");
  const TrifocalTensor tensor = TensorFromArray(T, "T");
  // F and T must be in place before a matcher runs: neither matching call below takes them as
  // arguments.
  in.matches.SetFundamentalMatrix(fundamental.data());
  in.matches.SetTrifocalTensor(tensor.data());
  return in;
}

}  // namespace

// Registers the two matchers and the disparity filter. In each, settings are checked first, arrays
// are converted next, the core runs with the GIL released, and the records are turned into an
// array once it is held again.
void BindMatching(py::module_& m) {
  m.def(
      "match_correlation",
      [](const ArrayArgument& image1, const ArrayArgument& image2, const ArrayArgument& image3, const ArrayArgument& corners1,
         const ArrayArgument& corners2, const ArrayArgument& F, const ArrayArgument& T, int windowRadius,
         float correlationThreshold, float epipolarDistance2, int searchRadius3) {
        // The settings are checked before ReadMatcherInputs, so a bad number is reported without
        // first converting three images. The strings are the Python keywords, not the C++
        // parameter names.
        CheckNumbers({{"correlation_threshold", correlationThreshold}, {"epipolar_distance2", epipolarDistance2}});
        // Not const, because the matcher stores its result in in.matches, the object that also
        // holds F and T.
        MatcherInputs in = ReadMatcherInputs(image1, image2, image3, corners1, corners2, F, T, windowRadius);
        {
          py::gil_scoped_release release;
          // windowRadius must be the value given to ReadMatcherInputs: the corners were filtered
          // with it so that a window of this radius around them stays inside the image.
          in.matches.MatchByCorrelation(in.image1, in.image2, in.image3, in.list1, in.list2, windowRadius,
                                        correlationThreshold, epipolarDistance2, searchRadius3);
        }
        // Reads the result back from the object the matcher filled. This creates a NumPy array and
        // so has to follow the block above.
        return ArrayFromMatches(in.matches.Records());
      },
      py::arg("image1"), py::arg("image2"), py::arg("image3"), py::arg("corners1"), py::arg("corners2"), py::arg("F"),
      py::arg("T"), py::arg("window_radius") = TableIntDefault("window_radius"),
      py::arg("correlation_threshold") = TableDefault("correlation_threshold"),
      py::arg("epipolar_distance2") = TableDefault("epipolar_distance2"),
      py::arg("search_radius3") = TableIntDefault("search_radius3"),
      "Correlation matching, as 'tessaly-cli match --method correlation': image-2 points within the\n"
      "squared distance epipolar_distance2 of the epipolar line of F, normalised cross-correlation of\n"
      "windows of window_radius above correlation_threshold, mutual best partners, transferred into\n"
      "image 3 through T and refined in the square of search_radius3. Points closer than window_radius\n"
      "to their image's edge are left out, as the command line leaves them out of its files. Returns\n"
      "the (M, 6) int32 array of x1 y1 x2 y2 x3 y3 records the command line writes.");

  m.def(
      "match_epipolar",
      [](const ArrayArgument& image1, const ArrayArgument& image2, const ArrayArgument& image3, const ArrayArgument& corners1,
         const ArrayArgument& corners2, const ArrayArgument& F, const ArrayArgument& T, int windowRadius,
         float egMatchThreshold, float epipolarDistance2, float minGradient3, float derivativeScale,
         int filterDiameter, float weightRatio) {
        // Lists the float settings only; filter_diameter is an integer and has its own check
        // below.
        CheckNumbers({{"eg_match_threshold", egMatchThreshold}, {"epipolar_distance2", epipolarDistance2},
                      {"min_gradient3", minGradient3}, {"derivative_scale", derivativeScale},
                      {"weight_ratio", weightRatio}});
        CheckSkipOrDiameter(filterDiameter, "filter_diameter");
        CheckDerivativeScale(derivativeScale);
        // Here windowRadius serves only to select corners. Unlike in match_correlation, it is not
        // passed on to the matcher.
        MatcherInputs in = ReadMatcherInputs(image1, image2, image3, corners1, corners2, F, T, windowRadius);
        {
          py::gil_scoped_release release;
          // One detector per image, created with that image's own size. They are used here for
          // their derivative images only, and stay in scope until the match call that reads those
          // images has returned.
          EpCornerDetector detector1(in.image1.Width(), in.image1.Height());
          EpCornerDetector detector2(in.image2.Width(), in.image2.Height());
          detector1.LoadSource(in.image1);
          // The source must be loaded before the derivatives are computed, and both steps must
          // come before the GetDerivative calls below. Images 1 and 2 use the same scale and
          // diameter, which keeps their gradients comparable.
          detector1.ComputeDerivatives(derivativeScale, filterDiameter);
          detector2.LoadSource(in.image2);
          detector2.ComputeDerivatives(derivativeScale, filterDiameter);
          // The image-3 kernels take the scale cut to a whole number, as the dialog passes it.
          const float wholeScale = static_cast<float>(static_cast<int>(derivativeScale));
          // Images 1 and 2 were differentiated at the full derivativeScale, while image 3 gets the
          // truncated one. With a scale of 2.7 the detectors use 2.7 and the image-3 kernels 2.0.
          // The derivative images are passed as X then Y, for image 1 and then image 2.
          in.matches.MatchByEpipolarGradient(in.image1, in.image2, in.image3, detector1.GetDerivativeX(),
                                             detector1.GetDerivativeY(), detector2.GetDerivativeX(),
                                             detector2.GetDerivativeY(), in.list1, in.list2, egMatchThreshold,
                                             epipolarDistance2, minGradient3, wholeScale, filterDiameter, weightRatio);
        }
        return ArrayFromMatches(in.matches.Records());
      },
      py::arg("image1"), py::arg("image2"), py::arg("image3"), py::arg("corners1"), py::arg("corners2"), py::arg("F"),
      py::arg("T"), py::arg("window_radius") = TableIntDefault("window_radius"),
      py::arg("eg_match_threshold") = TableDefault("eg_match_threshold"),
      py::arg("epipolar_distance2") = TableDefault("epipolar_distance2"),
      py::arg("min_gradient3") = TableDefault("min_gradient3"),
      py::arg("derivative_scale") = TableDefault("derivative_scale"),
      py::arg("filter_diameter") = TableIntDefault("filter_diameter"),
      py::arg("weight_ratio") = TableDefault("weight_ratio"),
      "Epipolar-gradient matching, as 'tessaly-cli match --method epipolar': image-2 points near the\n"
      "epipolar line scored by the gray levels on both sides of the local edge in the three images and\n"
      "by the edge direction in image 3 (weight_ratio per radian, gradients below min_gradient3\n"
      "refused); the best below eg_match_threshold is kept. The derivative images of images 1 and 2\n"
      "are computed at derivative_scale and filter_diameter (1 .. 1000); the image-3 kernels take the\n"
      "scale cut to a whole number. Points are kept as in match_correlation. Returns (M, 6) int32.");

  // Takes a match array alone: no images, F or T are needed, so the output of either matcher can
  // be passed straight in.
  m.def(
      "filter_disparity",
      [](const ArrayArgument& matches, int neighborsConsidered, int consistentNeighbors, float dispGradThreshold) {
        CheckNumbers({{"disp_grad_threshold", dispGradThreshold}});
        // Reads integer records only; there is no sub-pixel branch as in evaluate.
        const std::vector<Match> records = MatchesFromArray(matches, "matches");
        // A new set for each call, so records from earlier calls do not count as neighbours.
        Matches set;
        {
          py::gil_scoped_release release;
          // Adding comes first because the filter judges each match against the others in the set.
          // Repeated rows are merged here, so the result can be shorter than the input even when
          // the filter removes nothing.
          set.AddMatches(records);
          // With neighborsConsidered = 5 and consistentNeighbors = 3, a match with three agreeing
          // neighbours among its five nearest stays and one with two is removed. The set is
          // changed in place, and what remains is returned below.
          set.RemoveInconsistentMatches(neighborsConsidered, consistentNeighbors, dispGradThreshold);
        }
        return ArrayFromMatches(set.Records());
      },
      py::arg("matches"), py::arg("neighbors_considered") = TableIntDefault("neighbors_considered"),
      py::arg("consistent_neighbors") = TableIntDefault("consistent_neighbors"),
      py::arg("disp_grad_threshold") = TableDefault("disp_grad_threshold"),
      "The disparity-gradient filter, as 'tessaly-cli filter': the records are taken as the dialog adds\n"
      "them (a repeated row counts once), then a match stays if at least consistent_neighbors of its\n"
      "neighbors_considered nearest matches (closer than 1000 pixels) have a disparity gradient of at\n"
      "most disp_grad_threshold with it, first for images 1 and 2, then for images 2 and 3. Returns the\n"
      "kept records, in their order, as an (M, 6) int32 array.");
}

}  // namespace tessaly::python
