// run: 'tessaly-cli run' on arrays or image files — geometry, detection (or given points), matching and
// the disparity-gradient filter through the workspace, in the command line's order — returning what
// the command line writes: the points, the matches and the content of report.json.

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "ParameterChecks.h"
#include "evaluation/RunWarnings.h"
#include "imaging/LoadGrayImage.h"
#include "refine/MatchRefinement.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::python {

namespace {

struct RunParameters {
  float harrisThreshold1, harrisThreshold2;
  int windowRadius;
  float egDetectThreshold;
  int lineSkip, columnSkip;
  float derivativeScale;
  int filterDiameter;
  float correlationThreshold, epipolarDistance2;
  int searchRadius3;
  float egMatchThreshold, weightRatio, minGradient3;
  int neighborsConsidered, consistentNeighbors;
  float dispGradThreshold;
};

// report.json's "parameters", in the dialog's field order, under the keyword names.
py::dict ParameterDict(const RunParameters& p) {
  py::dict d;
  d["harris_threshold1"] = double(p.harrisThreshold1);
  d["harris_threshold2"] = double(p.harrisThreshold2);
  d["window_radius"] = p.windowRadius;
  d["eg_detect_threshold"] = double(p.egDetectThreshold);
  d["line_skip"] = p.lineSkip;
  d["column_skip"] = p.columnSkip;
  d["derivative_scale"] = double(p.derivativeScale);
  d["filter_diameter"] = p.filterDiameter;
  d["correlation_threshold"] = double(p.correlationThreshold);
  d["epipolar_distance2"] = double(p.epipolarDistance2);
  d["search_radius3"] = p.searchRadius3;
  d["eg_match_threshold"] = double(p.egMatchThreshold);
  d["weight_ratio"] = double(p.weightRatio);
  d["min_gradient3"] = double(p.minGradient3);
  d["neighbors_considered"] = p.neighborsConsidered;
  d["consistent_neighbors"] = p.consistentNeighbors;
  d["disp_grad_threshold"] = double(p.dispGradThreshold);
  return d;
}

// An image argument: an array, converted now, or a path, loaded in the load stage without the GIL.
struct ImageInput {
  std::optional<GrayImage> image;
  std::string path;
};

ImageInput ReadImageInput(const py::handle& object, const std::string& name) {
  ImageInput input;
  if (py::isinstance<py::str>(object) || py::hasattr(object, "__fspath__")) {
    input.path = py::str(py::module_::import("os").attr("fspath")(object));
  } else {
    input.image = ImageFromArray(object, name);
  }
  return input;
}

GrayImage TakeImage(ImageInput& input) {
  if (input.image) return std::move(*input.image);
  std::string error;
  std::optional<GrayImage> image = LoadGrayImage(input.path, &error);
  if (!image) throw InputError(error);
  return std::move(*image);
}

class StageClock {
 public:
  void Finish(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    m_stages.emplace_back(name, std::chrono::duration<double, std::milli>(now - m_start).count());
    m_start = now;
  }
  py::dict Times() const {
    py::dict d;
    double total = 0;
    for (const auto& [name, milliseconds] : m_stages) {
      d[name.c_str()] = milliseconds;
      total += milliseconds;
    }
    d["total"] = total;
    return d;
  }

 private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, double>> m_stages;
};

// The command line's warnings for a result that cannot be right. T comes here as an array, so the
// advice for a tensor that agrees with F in the other order names read_tm's pvt instead of --no-pvt.
std::vector<std::string> RunWarnings(const FundamentalMatrix& F, const TrifocalTensor& T, const ImageTriplet& workspace,
                                     int matchesBeforeFilter, int matchesAfterFilter, PointSource source) {
  std::vector<std::string> texts;
  const GrayImage& image1 = *workspace.GetImage(0);
  const GrayImage& image2 = *workspace.GetImage(1);
  const GeometryAgreement agreement =
      CheckGeometryAgreement(F, T, image1.Width(), image1.Height(), image2.Width(), image2.Height());
  if (!agreement.Agrees()) {
    texts.push_back(GeometryDisagreementText(agreement) +
                    (agreement.OtherOrderAgrees()
                         ? "; T with its tensor file read in the other order agrees with F: read it with the "
                           "other pvt of read_tm"
                         : "; check that F and T come from the same cameras"));
  }
  const int points1 = workspace.GetFeatureList(0)->Count(), points2 = workspace.GetFeatureList(1)->Count();
  for (const auto& text : {FewPointsWarning(1, points1, source), FewPointsWarning(2, points2, source),
                           NoMatchWarning(points1, points2, matchesBeforeFilter, matchesAfterFilter, source)}) {
    if (text) texts.push_back(*text);
  }
  return texts;
}

py::dict Run(const py::handle& image1, const py::handle& image2, const py::handle& image3, const py::handle& F,
             const py::handle& T, const std::optional<std::string>& detectorArg, const py::handle& corners1,
             const py::handle& corners2, const std::string& matcher, bool filter, bool subpixel,
             const std::string& subpixelMethod, int subpixelScale, const RunParameters& p) {
  // Everything about the call is checked before any work, as the command line checks it.
  const bool fromPoints = !corners1.is_none() || !corners2.is_none();
  if (fromPoints && (corners1.is_none() || corners2.is_none())) throw py::value_error("corners1 and corners2 go together");
  if (fromPoints && detectorArg) throw py::value_error("give either detector or corners1/corners2");
  const std::string detector = fromPoints ? "files" : detectorArg.value_or("harris");
  if (detector != "files" && detector != "harris" && detector != "epipolar" && detector != "both") {
    throw py::value_error("detector must be harris, epipolar or both, not '" + detector + "'");
  }
  if (matcher != "correlation" && matcher != "epipolar") {
    throw py::value_error("matcher must be correlation or epipolar, not '" + matcher + "'");
  }
  CheckNumbers({{"harris_threshold1", p.harrisThreshold1}, {"harris_threshold2", p.harrisThreshold2},
                {"eg_detect_threshold", p.egDetectThreshold}, {"derivative_scale", p.derivativeScale},
                {"correlation_threshold", p.correlationThreshold}, {"epipolar_distance2", p.epipolarDistance2},
                {"eg_match_threshold", p.egMatchThreshold}, {"weight_ratio", p.weightRatio},
                {"min_gradient3", p.minGradient3}, {"disp_grad_threshold", p.dispGradThreshold}});
  CheckSkipOrDiameter(p.lineSkip, "line_skip");
  CheckSkipOrDiameter(p.columnSkip, "column_skip");
  CheckSkipOrDiameter(p.filterDiameter, "filter_diameter");
  CheckDerivativeScale(p.derivativeScale);
  const RefinementParameters refinementParameters = SubpixelArguments(p.windowRadius, subpixelMethod, subpixelScale);

  ImageInput inputs[3] = {ReadImageInput(image1, "image1"), ReadImageInput(image2, "image2"),
                          ReadImageInput(image3, "image3")};
  const FundamentalMatrix fundamental = FundamentalFromArray(F, "F");
  const TrifocalTensor tensor = TensorFromArray(T, "T");
  FeaturePointList given[2];
  if (fromPoints) {
    given[0] = PointsFromArray(corners1, "corners1");
    given[1] = PointsFromArray(corners2, "corners2");
  }

  ImageTriplet workspace;
  StageClock clock;
  int matchesBeforeFilter = 0;
  RefinementResult refinement;
  {
    py::gil_scoped_release release;
    // Load. The geometry is installed after the images, so that it reaches the detectors they create.
    for (int k = 0; k < 3; ++k) workspace.SetImage(k, TakeImage(inputs[k]));
    workspace.SetGeometry(tensor.data(), fundamental.data());
    if (fromPoints) {
      for (int k = 0; k < 2; ++k) {
        const GrayImage& image = *workspace.GetImage(k);
        *workspace.GetFeatureList(k) = PointsInside(given[k], image.Width(), image.Height(), p.windowRadius);
      }
    }
    clock.Finish("load");

    if (detector == "harris" || detector == "both") {
      workspace.DetectHarris(p.harrisThreshold1, p.harrisThreshold2, p.windowRadius);
    }
    if (detector == "epipolar" || detector == "both") {
      workspace.DetectEpipolarGradient(p.derivativeScale, p.filterDiameter, p.egDetectThreshold, p.windowRadius,
                                       p.lineSkip, p.columnSkip, detector == "epipolar");
    }
    if (detector == "both") workspace.RemoveDuplicateFeatures();
    if (detector != "files") clock.Finish("detection");

    if (matcher == "correlation") {
      workspace.MatchByCorrelation(p.windowRadius, p.correlationThreshold, p.epipolarDistance2, p.searchRadius3);
    } else {
      // Points found otherwise (Harris corners, given points) get the derivative images an
      // epipolar-gradient detection would have made, as the command line computes them.
      if (!workspace.DerivativesReady()) workspace.ComputeDerivativeImages(p.derivativeScale, p.filterDiameter);
      const int detectScale = static_cast<int>(p.derivativeScale);
      workspace.MatchByEpipolarGradient(p.egMatchThreshold, p.epipolarDistance2, p.minGradient3,
                                        static_cast<float>(detectScale), p.filterDiameter, p.weightRatio);
    }
    matchesBeforeFilter = workspace.GetMatches(3)->Count();
    clock.Finish("matching");

    if (filter) {
      workspace.RemoveInconsistentMatches(p.neighborsConsidered, p.consistentNeighbors, p.dispGradThreshold);
      clock.Finish("filter");
    }

    if (subpixel) {
      refinement = RefineMatches(*workspace.GetImage(0), *workspace.GetImage(1), *workspace.GetImage(2),
                                 workspace.GetMatches(3)->Records(), refinementParameters);
      clock.Finish("subpixel");
    }
  }

  py::dict inputsDict;
  const char* const imageNames[3] = {"image1", "image2", "image3"};
  for (int k = 0; k < 3; ++k) {
    if (!inputs[k].path.empty()) inputsDict[imageNames[k]] = inputs[k].path;
  }
  py::dict counts;
  counts["points1"] = workspace.GetFeatureList(0)->Count();
  counts["points2"] = workspace.GetFeatureList(1)->Count();
  counts["matches_before_filter"] = matchesBeforeFilter;
  counts["matches_after_filter"] = filter ? py::object(py::int_(workspace.GetMatches(3)->Count())) : py::object(py::none());

  py::dict report;
  report["inputs"] = inputsDict;
  report["detector"] = detector;
  report["matcher"] = matcher;
  report["filter"] = filter;
  report["parameters"] = ParameterDict(p);
  report["counts"] = counts;
  report["times_ms"] = clock.Times();
  report["warnings"] = RunWarnings(fundamental, tensor, workspace, matchesBeforeFilter,
                                   filter ? workspace.GetMatches(3)->Count() : -1,
                                   fromPoints ? PointSource::Files : PointSource::Detection);
  report["points1"] = ArrayFromPoints(*workspace.GetFeatureList(0));
  report["points2"] = ArrayFromPoints(*workspace.GetFeatureList(1));
  report["matches"] = ArrayFromMatches(workspace.GetMatches(3)->Records());
  if (subpixel) {
    report["matches_subpixel"] = ArrayFromSubpixel(refinement.matches);
    py::dict counts;
    counts["refined"] = static_cast<int>(refinement.matches.size()) - refinement.failed;
    counts["failed"] = refinement.failed;
    report["subpixel_matches"] = counts;
  }
  return report;
}

}  // namespace

void BindRun(py::module_& m) {
  m.def(
      "run",
      [](const ImageOrPathArgument& image1, const ImageOrPathArgument& image2, const ImageOrPathArgument& image3,
         const ArrayArgument& F, const ArrayArgument& T, const std::optional<std::string>& detector,
         const ArrayArgument& corners1, const ArrayArgument& corners2,
         const std::string& matcher, bool filter, bool subpixel, const std::string& subpixelMethod,
         int subpixelScale, float harrisThreshold1, float harrisThreshold2, int windowRadius,
         float egDetectThreshold, int lineSkip, int columnSkip, float derivativeScale, int filterDiameter,
         float correlationThreshold, float epipolarDistance2, int searchRadius3, float egMatchThreshold,
         float weightRatio, float minGradient3, int neighborsConsidered, int consistentNeighbors,
         float dispGradThreshold) {
        return Run(image1, image2, image3, F, T, detector, corners1, corners2, matcher, filter, subpixel, subpixelMethod,
                   subpixelScale, {harrisThreshold1, harrisThreshold2, windowRadius, egDetectThreshold, lineSkip, columnSkip,
                    derivativeScale, filterDiameter, correlationThreshold, epipolarDistance2, searchRadius3,
                    egMatchThreshold, weightRatio, minGradient3, neighborsConsidered, consistentNeighbors,
                    dispGradThreshold});
      },
      py::arg("image1"), py::arg("image2"), py::arg("image3"), py::arg("F"), py::arg("T"), py::kw_only(),
      py::arg("detector") = py::none(), py::arg("corners1") = py::none(), py::arg("corners2") = py::none(),
      py::arg("matcher") = "correlation", py::arg("filter") = true, py::arg("subpixel") = false,
      py::arg("subpixel_method") = "alignment", py::arg("subpixel_scale") = 1, py::arg("harris_threshold1") = 2.0f,
      py::arg("harris_threshold2") = 2.0f, py::arg("window_radius") = 4, py::arg("eg_detect_threshold") = 60.0f,
      py::arg("line_skip") = 5, py::arg("column_skip") = 1, py::arg("derivative_scale") = 2.0f,
      py::arg("filter_diameter") = 9, py::arg("correlation_threshold") = 0.5f, py::arg("epipolar_distance2") = 1.0f,
      py::arg("search_radius3") = 2, py::arg("eg_match_threshold") = 40.0f, py::arg("weight_ratio") = 90.0f,
      py::arg("min_gradient3") = 50.0f, py::arg("neighbors_considered") = 3, py::arg("consistent_neighbors") = 2,
      py::arg("disp_grad_threshold") = 1.0f,
      "'tessaly-cli run' on one triplet: images (uint8 arrays or image file paths), F and T installed,\n"
      "feature points detected (detector: harris, the default, epipolar or both) or given (corners1 and\n"
      "corners2, kept at least window_radius inside their image), matched (matcher: correlation or\n"
      "epipolar, which uses the derivative images of an epipolar-gradient detection or on other points\n"
      "computes them at derivative_scale and filter_diameter, and gets the derivative scale cut to a\n"
      "whole number) and filtered by the disparity gradient unless filter=False. Returns a dict of what the\n"
      "command line writes: 'points1', 'points2' (its image1/2.corners), 'matches' (its matches.matches,\n"
      "after the filter), and the content of its report.json: 'inputs' (the image paths given),\n"
      "'detector' ('files' for given points), 'matcher', 'filter', 'parameters' (under these keyword\n"
      "names), 'counts' (points1, points2, matches_before_filter, matches_after_filter: None without\n"
      "the filter), 'times_ms' (load, detection, matching, filter, subpixel, total) and 'warnings' (the\n"
      "texts the command line prints for a result that cannot be right; empty when none). With\n"
      "subpixel=True (--subpixel; subpixel_method and subpixel_scale as there) also 'matches_subpixel',\n"
      "the (M, 6) float64 records of its\n"
      "matches-subpixel.txt (see refine_subpixel), and 'subpixel_matches' (refined, failed).");
}

}  // namespace tessaly::python
