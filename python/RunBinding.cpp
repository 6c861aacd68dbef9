// run: 'tessaly-cli run' on arrays or image files through the same pipeline function as the command
// line (geometry, detection by threshold or count or given points, matching, the filter, sub-pixel
// refinement), returning what the command line writes: the points, the matches and the content of
// report.json, warnings included. Every option of the command line's run that is not about files has
// a keyword of the same name here, with the same default (the parameter table's).

#include <optional>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "ParameterChecks.h"
#include "imaging/ImageFileHeader.h"
#include "imaging/ParallelChunks.h"
#include "imaging/TaskPool.h"
#include "pipeline/TripletRun.h"

namespace tessaly::python {

namespace {

// The parameters of the table from the keyword arguments, in the table's order, each checked by the
// table's range with the command line's message.
Parameters ParametersFromKeywords(const std::vector<double>& values) {
  // Values and table are paired by position alone, values[i] with table[i], so the vector needs an
  // entry for each table row in the same order. Two values swapped by mistake would raise nothing
  // if each fits the other's range; they would just set the wrong parameters.
  Parameters parameters;
  const std::vector<ParameterEntry>& table = ParameterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // Only non-int entries can hold a NaN or an infinity, since the int keywords reach this vector
    // as converted ints. The check comes before the range check so that such a value is reported
    // as not being a number.
    if (!table[i].isInt) CheckNumbers({{table[i].keyword, values[i]}});
    if (const std::optional<std::string> error = ParameterRangeError(table[i], values[i])) {
      throw py::value_error(std::string(table[i].keyword) + " " + *error);
    }
    table[i].SetIn(parameters, values[i]);
  }
  return parameters;
}

// report.json's "parameters" under the keyword names, in the table's order (the thresholds in force
// where corners were kept by count, and the counts asked for).
py::dict ParameterDict(const std::vector<std::pair<std::string, double>>& values) {
  // The list carries option names and doubles. KeywordName turns each name into its Python
  // keyword, and values of int entries are cast back, so a window radius held as 5.0 comes out as
  // the Python int 5. A name without a table entry stays a float.
  py::dict d;
  for (const auto& [option, value] : values) {
    const ParameterEntry* entry = FindParameter(option);
    if (entry && entry->isInt) {
      d[KeywordName(option).c_str()] = static_cast<int>(value);
    } else {
      d[KeywordName(option).c_str()] = value;
    }
  }
  return d;
}

// An image argument within max_megapixels: a file measured from its header before it is decoded, an
// array from its shape before it is copied.
TripletImage ReadImageInput(const py::handle& object, const std::string& name, double maxMegapixels) {
  TripletImage input;
  // Strings and objects with __fspath__, such as pathlib.Path, count as paths. For these only the
  // header is read here and input.image stays unset; the path goes on to RunTriplet in the
  // request. Everything else is treated as an array and leaves input.path empty, which Run later
  // uses to tell the two kinds apart.
  if (py::isinstance<py::str>(object) || py::hasattr(object, "__fspath__")) {
    input.path = py::str(py::module_::import("os").attr("fspath")(object));
    std::string error;
    const std::optional<ImageFileHeader> header = ReadImageFileHeader(input.path, &error);
    if (!header) throw InputError(error);
    CheckMegapixels(header->width, header->height, maxMegapixels, input.path);
  } else {
    if (py::isinstance<py::array>(object)) {
      const py::array array = py::reinterpret_borrow<py::array>(object);
      // Shape is rows by columns, so the width is shape(1) and the height shape(0): an array of
      // shape (3000, 4000) is measured as 4000 x 3000, or 12,000,000 pixels. The ndim test is
      // needed because pybind11 raises an index error when shape(1) is asked of a one-dimensional
      // array.
      if (array.ndim() >= 2) CheckMegapixels(array.shape(1), array.shape(0), maxMegapixels, name);
    }
    input.image = ImageFromArray(object, name);
  }
  return input;
}

// The corner counts under the command line's rules; a threshold other than the table's default counts as
// given (a keyword cannot tell whether it was typed).
CornerCountRequest CornerCountsFromKeywords(const std::optional<double>& perMegapixel,
                                            const std::array<std::optional<int>, 2>& maxCorners,
                                            const Parameters& parameters, const std::string& detector) {
  CornerCountRequest request;
  request.perMegapixel = perMegapixel;
  request.maxCorners = maxCorners;
  const Parameters defaults;
  // The two flags tell, image by image, whether a threshold counts as given. The comparison is
  // exact, so a caller who types the default value of harris_threshold1 next to max_corners1 is
  // treated as not having given a threshold.
  CheckCornerCounts(request, {parameters.harrisThreshold1 != defaults.harrisThreshold1,
                              parameters.harrisThreshold2 != defaults.harrisThreshold2});
  CheckCornerCountDetector(request, detector);
  return request;
}

// Works in three stages: it checks the choices and parameters, then converts images, geometry and
// points into a TripletRequest, then calls RunTriplet without the GIL and turns what it left in
// result and workspace into a dict. The first problem found ends the call with an exception, so a
// dict is returned only for a run that completed.
py::dict Run(const py::handle& image1, const py::handle& image2, const py::handle& image3, const py::handle& F,
             const py::handle& T, const std::optional<std::string>& detectorArg, const py::handle& corners1,
             const py::handle& corners2, const std::string& matcher, bool filter, bool interiorPeak,
             const std::optional<double>& cornersPerMegapixel, const std::array<std::optional<int>, 2>& maxCorners,
             bool subpixel, const std::string& subpixelMethod, const py::object& subpixelScale, bool subpixelConsistent,
             double maxMegapixels, const std::vector<double>& parameterValues) {
  // Everything about the call is checked before any work, as the command line checks it.
  const bool fromPoints = !corners1.is_none() || !corners2.is_none();
  // fromPoints is already true when one of the two lists is given, so this catches a list given
  // without its partner.
  if (fromPoints && (corners1.is_none() || corners2.is_none())) throw py::value_error("corners1 and corners2 go together");
  // The detector is optional rather than defaulting to "harris" so that leaving it out differs
  // from typing it: detector="harris" together with corners raises here, while corners alone pass.
  if (fromPoints && detectorArg) throw py::value_error("give either detector or corners1/corners2");
  PipelineChoice choice;
  choice.detector = fromPoints ? "files" : detectorArg.value_or("harris");
  choice.matcher = matcher;
  choice.filter = filter;
  choice.interiorPeak = interiorPeak;
  if (const std::optional<ChoiceError> error = PipelineChoiceError(choice)) {
    throw py::value_error(error->keyword + " " + error->text);
  }
  choice.parameters = ParametersFromKeywords(parameterValues);
  // Refers to the local choice, not to the copy inside request. The request is moved away at the
  // RunTriplet call, but p is still read during the run by givenPoints and afterwards for the
  // report.
  const Parameters& p = choice.parameters;
  const CornerCountRequest cornerCounts = CornerCountsFromKeywords(cornersPerMegapixel, maxCorners, p, choice.detector);
  TripletRequest request;
  request.choice = choice;
  request.counts = cornerCounts;
  // Without subpixel, request.subpixel stays unset and the other subpixel keywords are not looked
  // at. With it, the scale is still a Python object, which selects the SubpixelArguments overload
  // that also accepts 'auto'.
  if (subpixel) {
    request.subpixel =
        SubpixelRequest{SubpixelArguments(p.windowRadius, subpixelMethod, subpixelScale), subpixelConsistent};
  }

  const char* const imageNames[3] = {"image1", "image2", "image3"};
  // The limit applies to each image separately, not to their sum. A braced list is evaluated from
  // left to right, so when several images are bad the error names the first of them.
  request.images = {ReadImageInput(image1, "image1", maxMegapixels), ReadImageInput(image2, "image2", maxMegapixels),
                    ReadImageInput(image3, "image3", maxMegapixels)};
  request.geometry.F = FundamentalFromArray(F, "F");
  request.geometry.T = TensorFromArray(T, "T");
  // Declared at function level because givenPoints captures it by reference: it has to live until
  // RunTriplet returns.
  std::array<FeaturePointList, 2> given;
  if (fromPoints) {
    given[0] = PointsFromArray(corners1, "corners1");
    given[1] = PointsFromArray(corners2, "corners2");
    // The points are cut to the image inside the run, because an image given as a path has no
    // decoded GrayImage at this stage. k indexes given, so it must be 0 or 1. The function is
    // called while the GIL is released and must keep to C++ data, which is why the arrays were
    // converted above.
    request.givenPoints = [&given, &p](int k, const GrayImage& image) {
      return PointsInside(given[static_cast<size_t>(k)], image.Width(), image.Height(), p.windowRadius);
    };
  }
  // Copied now because the request is moved into RunTriplet and its images cannot be relied on
  // afterwards. An image given as an array contributes an empty string.
  std::vector<std::string> paths;
  for (const TripletImage& image : request.images) paths.push_back(image.path);

  ImageTriplet workspace;
  TripletResult result;
  std::vector<std::string> readWarnings;  // images read with their missing part filled in
  {
    // The guard is declared first and so destroyed last: the pool is torn down while the GIL is
    // still free, and the GIL is taken back before any Python object is built below. An exception
    // from RunTriplet unwinds in the same order.
    py::gil_scoped_release release;
    TaskPool pool(ThreadBudget());
    TripletHooks hooks;
    // Collects the texts in a C++ vector, since no Python list may be touched while the GIL is
    // released.
    hooks.warn = [&readWarnings](const std::string& text) { readWarnings.push_back(text); };
    result = RunTriplet(std::move(request), workspace, pool, hooks);
  }

  py::dict inputsDict;
  for (int k = 0; k < 3; ++k) {
    // Only images given as paths get an entry. With a path for image1 and arrays for the others,
    // inputs holds the single key image1.
    if (!paths[static_cast<size_t>(k)].empty()) inputsDict[imageNames[k]] = paths[static_cast<size_t>(k)];
  }
  py::dict counts;
  counts["points1"] = result.points1;
  counts["points2"] = result.points2;
  counts["matches_before_filter"] = result.matchesBeforeFilter;
  // None means that the filter did not run, which differs from 0, a filter that kept nothing. Both
  // branches are wrapped in py::object because the conditional needs one common type.
  counts["matches_after_filter"] =
      result.matchesAfterFilter ? py::object(py::int_(*result.matchesAfterFilter)) : py::object(py::none());
  py::dict times;
  // The total is the sum of the stage times, not the time of the whole call: stages of 12.5, 30
  // and 7.5 ms give 50, and the conversion of arrays before and after the run is not counted.
  double total = 0;
  for (const auto& [name, milliseconds] : result.stageMilliseconds) {
    times[name.c_str()] = milliseconds;
    total += milliseconds;
  }
  times["total"] = total;
  std::vector<std::pair<std::string, double>> parameters = ParameterValues(p, kPipelineParameters);
  // Has to come before ParameterDict below, which copies the list into the report.
  if (result.cornerCounts) RecordCornerCounts(cornerCounts, result.cornerCounts->second, parameters);
  // Warnings raised while reading come first, followed by those about the result.
  std::vector<std::string> warnings = readWarnings;
  warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());

  py::dict report;
  report["inputs"] = inputsDict;
  report["detector"] = choice.detector;
  report["matcher"] = choice.matcher;
  report["filter"] = choice.filter;
  report["parameters"] = ParameterDict(parameters);
  report["counts"] = counts;
  report["times_ms"] = times;
  report["warnings"] = warnings;
  // Points and matches are taken from workspace, where the run leaves them, while the counts and
  // times come from result.
  report["points1"] = ArrayFromPoints(*workspace.GetFeatureList(0));
  report["points2"] = ArrayFromPoints(*workspace.GetFeatureList(1));
  report["matches"] = ArrayFromMatches(workspace.GetMatches(3)->Records());
  // The subpixel keys are added only when refinement ran, and the scale and consistency entries
  // only when their optional parts are set, so a caller has to test for a key before reading it.
  if (result.refined) {
    const SubpixelCounts& refinedCounts = result.refined->counts;
    report["matches_subpixel"] = ArrayFromSubpixel(result.refined->matches);
    py::dict subpixelCounts;
    subpixelCounts["refined"] = refinedCounts.refined;
    subpixelCounts["failed"] = refinedCounts.failed;
    report["subpixel_matches"] = subpixelCounts;
    if (refinedCounts.scaleChoice) report["subpixel_scale"] = refinedCounts.scaleChoice->scale;
    if (refinedCounts.consistency) {
      py::dict consistency;
      consistency["corrected"] = refinedCounts.consistency->corrected;
      consistency["failed"] = refinedCounts.consistency->failed;
      report["subpixel_consistency"] = consistency;
    }
  }
  return report;
}

}  // namespace

// A table parameter appears here in three lists that must agree: the lambda's arguments, the
// values vector and the py::arg entries. pybind11 pairs names with arguments by position, so two
// float entries exchanged in one list would still compile and quietly swap their meaning. The
// defaults are looked up once, when the module is imported, and each keyword named there has to be
// in the table. Everything after T can be given by keyword only.
void BindRun(py::module_& m) {
  m.def(
      "run",
      [](const ImageOrPathArgument& image1, const ImageOrPathArgument& image2, const ImageOrPathArgument& image3,
         const ArrayArgument& F, const ArrayArgument& T, const std::optional<std::string>& detector,
         const ArrayArgument& corners1, const ArrayArgument& corners2, const std::string& matcher, bool filter,
         bool interiorPeak, const std::optional<double>& cornersPerMegapixel, const std::optional<int>& maxCorners1,
         const std::optional<int>& maxCorners2, bool subpixel, const std::string& subpixelMethod,
         const py::object& subpixelScale, bool subpixelConsistent, double maxMegapixels, float harrisThreshold1,
         float harrisThreshold2,
         int windowRadius, float egDetectThreshold, int lineSkip, int columnSkip, float derivativeScale,
         int filterDiameter, float correlationThreshold, float epipolarDistance2, int searchRadius3,
         float egMatchThreshold, float weightRatio, float minGradient3, int neighborsConsidered,
         int consistentNeighbors, float dispGradThreshold) {
        // In the parameter table's order.
        const std::vector<double> values = {harrisThreshold1,   harrisThreshold2,  double(windowRadius),
                                            egDetectThreshold,  double(lineSkip),  double(columnSkip),
                                            derivativeScale,    double(filterDiameter), correlationThreshold,
                                            epipolarDistance2,  double(searchRadius3),  egMatchThreshold,
                                            weightRatio,        minGradient3,      double(neighborsConsidered),
                                            double(consistentNeighbors), dispGradThreshold};
        // The two optional counts become one array, with index 0 for image 1 and index 1 for image
        // 2, the order in which CornerCountsFromKeywords pairs them with the two Harris
        // thresholds.
        return Run(image1, image2, image3, F, T, detector, corners1, corners2, matcher, filter, interiorPeak,
                   cornersPerMegapixel, {maxCorners1, maxCorners2}, subpixel, subpixelMethod, subpixelScale,
                   subpixelConsistent, maxMegapixels, values);
      },
      py::arg("image1"), py::arg("image2"), py::arg("image3"), py::arg("F"), py::arg("T"), py::kw_only(),
      py::arg("detector") = py::none(), py::arg("corners1") = py::none(), py::arg("corners2") = py::none(),
      py::arg("matcher") = "correlation", py::arg("filter") = true, py::arg("interior_peak") = false,
      py::arg("corners_per_megapixel") = py::none(), py::arg("max_corners1") = py::none(),
      py::arg("max_corners2") = py::none(), py::arg("subpixel") = false, py::arg("subpixel_method") = "alignment",
      py::arg("subpixel_scale") = 1, py::arg("subpixel_consistent") = false,
      py::arg("max_megapixels") = static_cast<double>(kDefaultMaxMegapixels),
      py::arg("harris_threshold1") = TableDefault("harris_threshold1"),
      py::arg("harris_threshold2") = TableDefault("harris_threshold2"),
      py::arg("window_radius") = TableIntDefault("window_radius"),
      py::arg("eg_detect_threshold") = TableDefault("eg_detect_threshold"),
      py::arg("line_skip") = TableIntDefault("line_skip"), py::arg("column_skip") = TableIntDefault("column_skip"),
      py::arg("derivative_scale") = TableDefault("derivative_scale"),
      py::arg("filter_diameter") = TableIntDefault("filter_diameter"),
      py::arg("correlation_threshold") = TableDefault("correlation_threshold"),
      py::arg("epipolar_distance2") = TableDefault("epipolar_distance2"),
      py::arg("search_radius3") = TableIntDefault("search_radius3"),
      py::arg("eg_match_threshold") = TableDefault("eg_match_threshold"),
      py::arg("weight_ratio") = TableDefault("weight_ratio"), py::arg("min_gradient3") = TableDefault("min_gradient3"),
      py::arg("neighbors_considered") = TableIntDefault("neighbors_considered"),
      py::arg("consistent_neighbors") = TableIntDefault("consistent_neighbors"),
      py::arg("disp_grad_threshold") = TableDefault("disp_grad_threshold"),
      "'tessaly-cli run' on one triplet: images (uint8 arrays or image file paths), F and T installed,\n"
      "feature points detected (detector: harris, the default, epipolar or both; with corners_per_megapixel\n"
      "or max_corners1/2 the Harris corners are kept by count) or given (corners1 and corners2, kept at\n"
      "least window_radius inside their image), matched (matcher: correlation, with interior_peak=True\n"
      "dropping matches whose image-3 best lies on the search rim, or epipolar, which uses the derivative\n"
      "images of an epipolar-gradient detection or on other points computes them at derivative_scale and\n"
      "filter_diameter, and gets the derivative scale cut to a whole number) and filtered by the disparity\n"
      "gradient unless filter=False. Returns a dict of what the command line writes: 'points1', 'points2'\n"
      "(its image1/2.corners), 'matches' (its matches.matches, after the filter), and the content of its\n"
      "report.json: 'inputs' (the image paths given), 'detector' ('files' for given points), 'matcher',\n"
      "'filter', 'parameters' (under these keyword names; the thresholds in force and the counts asked\n"
      "for where corners were kept by count), 'counts' (points1, points2, matches_before_filter,\n"
      "matches_after_filter: None without the filter), 'times_ms' (load, detection, matching, filter,\n"
      "subpixel, total) and 'warnings' (the texts the command line prints for a result that cannot be\n"
      "right; empty when none). With subpixel=True (--subpixel; subpixel_method, subpixel_scale: 1, 2, 4\n"
      "or 'auto', and subpixel_consistent as there) also 'matches_subpixel', the (M, 6) float64 records of\n"
      "its matches-subpixel.txt (see refine_subpixel), 'subpixel_matches' (refined, failed), with 'auto'\n"
      "'subpixel_scale' (the scale chosen) and with subpixel_consistent 'subpixel_consistency'\n"
      "(corrected, failed). An image above max_megapixels (as --max-megapixels) is refused before it is\n"
      "decoded or copied.");
}

}  // namespace tessaly::python
