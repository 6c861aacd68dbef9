// Feature point detection: minimum-eigenvalue corners of one image, and the command line's 'detect' on
// images 1 and 2 (harris, epipolar or both), through the workspace the command line uses.

#include <optional>

#include <pybind11/stl.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "ParameterChecks.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::python {

namespace {

// The detection's parameters of the table, the others at their defaults.
Parameters DetectionParameters(float harrisThreshold1, float harrisThreshold2, int windowRadius,
                               float egDetectThreshold, int lineSkip, int columnSkip, float derivativeScale,
                               int filterDiameter) {
  // The fields are set by name because the arguments arrive by position: several neighbours share
  // the type int or float, so two swapped at a call would still compile. Keep this order in step
  // with both callers below.
  Parameters p;
  p.harrisThreshold1 = harrisThreshold1;
  p.harrisThreshold2 = harrisThreshold2;
  p.windowRadius = windowRadius;
  p.egDetectThreshold = egDetectThreshold;
  p.lineSkip = lineSkip;
  p.columnSkip = columnSkip;
  p.derivativeScale = derivativeScale;
  p.filterDiameter = filterDiameter;
  return p;
}

// As 'tessaly-cli detect --method METHOD': harris, then (epipolar or both) the epipolar-gradient points
// behind them, then (both) each position kept once.
py::tuple DetectPair(const py::handle& image1, const py::handle& image2, const py::handle& F,
                     const std::string& method, const Parameters& p) {
  // Must come first, because the steps below compare method only by inequality: an unknown name
  // such as 'Harris' would count as neither 'epipolar' nor 'harris' and run both detectors.
  if (method != "harris" && method != "epipolar" && method != "both") {
    throw py::value_error("method must be harris, epipolar or both, not '" + method + "'");
  }
  // These checks run whatever the method, so a harris call with a bad filter_diameter is judged by
  // the same rule as an epipolar one. They come before the images are copied, so a refused
  // parameter costs no conversion.
  CheckNumbers({{"harris_threshold1", p.harrisThreshold1}, {"harris_threshold2", p.harrisThreshold2},
                {"eg_detect_threshold", p.egDetectThreshold}, {"derivative_scale", p.derivativeScale}});
  CheckSkipOrDiameter(p.lineSkip, "line_skip");
  CheckSkipOrDiameter(p.columnSkip, "column_skip");
  CheckSkipOrDiameter(p.filterDiameter, "filter_diameter");
  CheckDerivativeScale(p.derivativeScale);
  GrayImage gray1 = ImageFromArray(image1, "image1"), gray2 = ImageFromArray(image2, "image2");
  std::optional<FundamentalMatrix> fundamental;
  // None leaves the optional empty. A given F is converted even for harris, which does not need
  // it, so a malformed matrix raises with every method.
  if (!F.is_none()) fundamental = FundamentalFromArray(F, "F");
  if (method != "harris" && !fundamental) throw py::value_error("method '" + method + "' needs F");

  // Declared outside the block below so that its feature lists are still there once the GIL is
  // held again and the result arrays can be made.
  ImageTriplet workspace;
  {
    // From here to the end of the block no Python object may be touched; the images and F are
    // already core values. The destructor takes the GIL back on normal exit and also when a
    // detector throws, before the exception reaches pybind11.
    py::gil_scoped_release release;
    // The images are moved in, so gray1 and gray2 must not be used after this. Indices 0 and 1
    // stand for images 1 and 2.
    workspace.SetImage(0, std::move(gray1));
    workspace.SetImage(1, std::move(gray2));
    if (fundamental) {
      // Detection reads F only; the tensor stays unused here.
      const TrifocalTensor unused{};
      workspace.SetGeometry(unused.data(), fundamental->data());
    }
    if (method != "epipolar") workspace.DetectHarris(p.harrisThreshold1, p.harrisThreshold2, p.windowRadius);
    if (method != "harris") {
      // The last argument is true only when this detector runs alone. For 'both' it is false and
      // the Harris points found just before stay at the front of the lists, which is why the two
      // steps must keep this order.
      workspace.DetectEpipolarGradient(p.derivativeScale, p.filterDiameter, p.egDetectThreshold, p.windowRadius,
                                       p.lineSkip, p.columnSkip, method == "epipolar");
    }
    // Needed only where two detectors may report the same position, and only after both have run.
    if (method == "both") workspace.RemoveDuplicateFeatures();
  }
  // Runs with the GIL held, as creating arrays requires. The points are copied out before the
  // workspace, which owns the lists, is destroyed on return.
  return py::make_tuple(ArrayFromPoints(*workspace.GetFeatureList(0)), ArrayFromPoints(*workspace.GetFeatureList(1)));
}

}  // namespace

// Registers three functions: detect_harris drives a CornerDetector on a single image, while the
// other two share DetectPair. ArrayArgument accepts any object at the call, so a wrong argument is
// reported by the checks in the body, with its name, and not as a failed signature match. The
// table defaults are read once, at registration.
void BindDetection(py::module_& m) {
  m.def(
      "detect_harris",
      [](const ArrayArgument& image, float threshold, int border, std::optional<std::int64_t> maxCorners,
         double maxMegapixels) {
        CheckNumbers({{"threshold", threshold}});
        // Zero is let through and None skips the test; None also leaves the choice of corners to
        // threshold alone.
        if (maxCorners && *maxCorners < 0) throw py::value_error("max_corners must not be negative");
        // Measured before the copy: a broadcast array may stand for far more pixels than it holds.
        if (py::isinstance<py::array>(image.object)) {
          const py::array array = py::reinterpret_borrow<py::array>(image.object);
          // Axis 1 is the width and axis 0 the height. One byte broadcast to 100000 x 100000 would
          // otherwise become a copy of 10^10 pixels. Objects that are not arrays, or have fewer
          // than two axes, pass by here and are refused by ImageFromArray.
          if (array.ndim() >= 2) CheckMegapixels(array.shape(1), array.shape(0), maxMegapixels, "image");
        }
        const GrayImage gray = ImageFromArray(image, "image");
        FeaturePointList points;
        {
          py::gil_scoped_release release;
          CornerDetector detector(gray.Width(), gray.Height());
          // The detector is given a pointer to the image, so gray is declared outside this block
          // and outlives it. The source has to be set before Detect, and the detector is sized to
          // the same image.
          detector.SetSource(&gray);
          detector.Detect(points, CornerSelection{threshold, maxCorners}, border);
        }
        return ArrayFromPoints(points);
      },
      py::arg("image"), py::arg("threshold") = TableDefault("harris_threshold1"),
      py::arg("border") = TableIntDefault("window_radius"), py::arg("max_corners") = py::none(),
      py::arg("max_megapixels") = static_cast<double>(kDefaultMaxMegapixels),
      "Minimum-eigenvalue (\"Harris\") corners of one image: the pixels whose response is above threshold\n"
      "and strictly above their eight neighbours, at least border pixels inside the image, in raster\n"
      "order, as an (N, 2) int32 array. The points 'tessaly-cli detect' writes for that image with\n"
      "--harris-threshold1/2 = threshold and --window-radius = border. With max_corners = N the\n"
      "threshold is instead chosen to keep the N strongest corners (--max-corners1/2 N; fewer when\n"
      "corners tie at the cut). An image above max_megapixels (as --max-megapixels) is refused with a\n"
      "ValueError before any work.");

  // F has no default here, yet an explicit None still gets past the argument conversion;
  // DetectPair then raises the ValueError that the method needs F.
  m.def(
      "detect_epipolar",
      [](const ArrayArgument& image1, const ArrayArgument& image2, const ArrayArgument& F, float egDetectThreshold,
         int windowRadius, int lineSkip, int columnSkip, float derivativeScale, int filterDiameter) {
        // The Harris thresholds stay at their defaults: this detector does not read them.
        const Parameters defaults;
        // The Python signature puts eg_detect_threshold before window_radius, while
        // DetectionParameters expects them the other way round, so the order changes at this call.
        return DetectPair(image1, image2, F, "epipolar",
                          DetectionParameters(defaults.harrisThreshold1, defaults.harrisThreshold2, windowRadius,
                                              egDetectThreshold, lineSkip, columnSkip, derivativeScale,
                                              filterDiameter));
      },
      py::arg("image1"), py::arg("image2"), py::arg("F"),
      py::arg("eg_detect_threshold") = TableDefault("eg_detect_threshold"),
      py::arg("window_radius") = TableIntDefault("window_radius"), py::arg("line_skip") = TableIntDefault("line_skip"),
      py::arg("column_skip") = TableIntDefault("column_skip"),
      py::arg("derivative_scale") = TableDefault("derivative_scale"),
      py::arg("filter_diameter") = TableIntDefault("filter_diameter"),
      "Epipolar-gradient points of images 1 and 2 (pixels whose gradient along the epipolar line of F is\n"
      "a strict local maximum above eg_detect_threshold; image 1 on every line_skip-th line and\n"
      "column_skip-th column, image 2 everywhere) as two (N, 2) int32 arrays: what\n"
      "'tessaly-cli detect --method epipolar' writes. line_skip, column_skip and filter_diameter lie\n"
      "in 1 .. 1000.");

  // With the defaults, method 'harris' and F None, two images are enough. With method 'epipolar'
  // it takes the same path through DetectPair as detect_epipolar, so equal parameters give equal
  // points.
  m.def(
      "detect",
      [](const ArrayArgument& image1, const ArrayArgument& image2, const ArrayArgument& F, const std::string& method,
         float harrisThreshold1, float harrisThreshold2, int windowRadius, float egDetectThreshold, int lineSkip,
         int columnSkip, float derivativeScale, int filterDiameter) {
        return DetectPair(image1, image2, F, method,
                          DetectionParameters(harrisThreshold1, harrisThreshold2, windowRadius, egDetectThreshold,
                                              lineSkip, columnSkip, derivativeScale, filterDiameter));
      },
      py::arg("image1"), py::arg("image2"), py::arg("F") = py::none(), py::arg("method") = "harris",
      py::arg("harris_threshold1") = TableDefault("harris_threshold1"),
      py::arg("harris_threshold2") = TableDefault("harris_threshold2"),
      py::arg("window_radius") = TableIntDefault("window_radius"),
      py::arg("eg_detect_threshold") = TableDefault("eg_detect_threshold"),
      py::arg("line_skip") = TableIntDefault("line_skip"), py::arg("column_skip") = TableIntDefault("column_skip"),
      py::arg("derivative_scale") = TableDefault("derivative_scale"),
      py::arg("filter_diameter") = TableIntDefault("filter_diameter"),
      "'tessaly-cli detect' on two image arrays: the feature points of images 1 and 2 as two (N, 2)\n"
      "int32 arrays. method: harris (no F needed), epipolar, or both (the Harris points, then the\n"
      "epipolar-gradient points behind them, each position kept once at its first place).");
}

}  // namespace tessaly::python
