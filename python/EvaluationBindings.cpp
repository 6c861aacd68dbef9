// 'tessaly-cli eval' on a match array: against the cameras or against a synthetic scene's truth.

#include <cmath>
#include <type_traits>

#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "ParameterChecks.h"
#include "evaluation/MatchEvaluation.h"

namespace tessaly::python {

namespace {

// The fields of 'tessaly-cli eval --json', under the same names.
py::dict SummaryDict(const EvaluationSummary& s) {
  py::dict d;
  // The visitor hands the lambda fields of different types, so the choice between the two branches
  // is made at compile time for each type. std::decay_t strips the const reference from
  // decltype(value); without it the comparison with std::optional<double> would not match and the
  // optional fields would take the other branch.
  VisitSummaryFields(s, [&d](const char* name, const auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<double>>) {
      d[name] = OptionalFloat(value);
    } else {
      d[name] = value;
    }
  });
  return d;
}

// The errors of each match as columns of float64 arrays, NaN where the reference says nothing.
py::dict PerMatchDict(const std::vector<MatchError>& errors, const std::string& reference) {
  py::dict d;
  for (const ErrorColumn& column : PerMatchColumns(errors, reference)) {
    // The array is created at its final size with its contents uninitialised, so the loop below
    // has to write each element.
    py::array_t<double> values(static_cast<py::ssize_t>(column.values.size()));
    double* out = values.mutable_data();
    // A missing value becomes NaN instead of being dropped, which keeps row i of each column on
    // match i. For example, the values 0.5, nothing, 2.0 become [0.5, nan, 2.0], while a true
    // error of 0 stays 0.
    for (size_t i = 0; i < column.values.size(); ++i) out[i] = column.values[i].value_or(std::nan(""));
    d[column.name] = values;
  }
  return d;
}

// Integer records as the match files hold them, or sub-pixel ones (a float array), as 'eval' reads both.
struct MatchRecords {
  std::vector<Match> whole;
  std::vector<SubpixelMatch> subpixel;
  // Tells which of the two vectors was filled; the other stays empty. Callers must test this flag
  // and not the vector sizes, because an array without rows leaves both empty.
  bool isSubpixel = false;
};

// Picks the record type from the array's dtype kind, not from its values: a float64 array holding
// whole numbers still counts as sub-pixel. An object that is not a NumPy array takes the integer
// path. The isinstance test comes first so that the borrow as py::array is made only on a real
// array.
MatchRecords RecordsFromArray(const py::handle& matches) {
  MatchRecords records;
  records.isSubpixel = py::isinstance<py::array>(matches) &&
                       py::reinterpret_borrow<py::array>(matches).dtype().kind() == 'f';
  if (records.isSubpixel) {
    records.subpixel = SubpixelFromArray(matches, "matches");
  } else {
    records.whole = MatchesFromArray(matches, "matches");
  }
  return records;
}

void CheckTolerance(float tolerance) {
  CheckNumbers({{"tolerance", tolerance}});
  // Written as a negated comparison because NaN >= 0 is false, so NaN is refused too, which
  // tolerance < 0 would let through. A tolerance of 0 is accepted.
  if (!(tolerance >= 0)) throw py::value_error("tolerance must not be negative");
}

// The common ending of both docstrings below, so a change to the returned fields is described in
// one place.
const char* const kSummaryDoc =
    "Returns the dict of 'tessaly-cli eval --json': reference, tolerance, matches, evaluated,\n"
    "within_tolerance (both distances within it), within_tolerance_image2, within_tolerance_image3,\n"
    "precision (within_tolerance / evaluated), median_error_image2/3 and p90_error_image2/3 in pixels,\n"
    "precision_1px, precision_2px and (cameras only) median_reprojection_rms; None where the\n"
    "command line writes null for a missing value (an infinite median stays inf here). The matches\n"
    "may be integer records or sub-pixel ones (a float array, as refine_subpixel returns). With\n"
    "per_match=True (--per-match) also 'per_match', a dict of float64 arrays in match order:\n"
    "epipolar_error, transfer_error and reprojection_rms against cameras, error_image2 and\n"
    "error_image3 against the truth; NaN where the reference says nothing about a match.";

}  // namespace

// Registers evaluate and evaluate_truth, which follow the same steps: check the tolerance, turn
// the Python arguments into C++ values, compute errors and summary with the GIL released, then
// report a failure or build the dict with the GIL held again.
void BindEvaluation(py::module_& m) {
  // pybind11 keeps the pointers it is given: the texts live as long as the module.
  static const std::string evaluateDoc =
      std::string("Accuracy of an (M, 6) match array against three 3 x 4 cameras, as 'tessaly-cli eval\n"
                  "--cameras': the distance of x2 from the epipolar line of x1 and of x3 from the point\n"
                  "triangulated from x1 and x2, projected into view 3. ") +
      kSummaryDoc;
  static const std::string truthDoc =
      std::string("Accuracy of an (M, 6) match array against the ground truth of a synthetic scene, as\n"
                  "'tessaly-cli eval --truth DIR' (truth: the folder holding truth.png): the distances of x2\n"
                  "and x3 from the true positions of x1's scene point; matches at pixels without truth are\n"
                  "not evaluated. ") +
      kSummaryDoc;
  m.def(
      "evaluate",
      [](const ArrayArgument& matches, const ArrayArgument& P1, const ArrayArgument& P2, const ArrayArgument& P3,
         float tolerance, bool perMatch) {
        CheckTolerance(tolerance);
        const MatchRecords records = RecordsFromArray(matches);
        const ProjectionMatrix p1 = CameraFromArray(P1, "P1"), p2 = CameraFromArray(P2, "P2"),
                               p3 = CameraFromArray(P3, "P3");
        // Declared outside the block below because the results are needed after the GIL is back.
        // The optional is empty when the evaluation was impossible.
        std::optional<std::vector<MatchError>> errors;
        EvaluationSummary summary;
        {
          // No Python object may be touched until the closing brace, where the destructor takes
          // the GIL back. It does so during an exception as well, so pybind11 can translate the
          // error.
          py::gil_scoped_release release;
          errors = records.isSubpixel ? EvaluateWithCameras(records.subpixel, p1, p2, p3)
                                      : EvaluateWithCameras(records.whole, p1, p2, p3);
          // Dereferencing an empty optional is undefined, so the summary is made only when there
          // are errors to summarise.
          if (errors) summary = Summarize(*errors, tolerance, "cameras");
        }
        // Past this line errors holds a value, so the dereference for per_match needs no test of
        // its own.
        if (!errors) throw InputError("P1: camera 1 is degenerate (P1 P1' is singular)");
        py::dict result = SummaryDict(summary);
        // The reference name must be the one given to Summarize above, since PerMatchColumns
        // receives it along with the errors to name the columns.
        if (perMatch) result["per_match"] = PerMatchDict(*errors, "cameras");
        return result;
      },
      py::arg("matches"), py::arg("P1"), py::arg("P2"), py::arg("P3"), py::arg("tolerance") = 2.0f,
      py::kw_only(), py::arg("per_match") = false,
      evaluateDoc.c_str());

  m.def(
      "evaluate_truth",
      [](const ArrayArgument& matches, const std::filesystem::path& truth, float tolerance, bool perMatch) {
        CheckTolerance(tolerance);
        const MatchRecords records = RecordsFromArray(matches);
        FileResult<TruthMap> map;
        // A plain vector is enough here, unlike in evaluate: the step that can fail is reading the
        // truth, and map carries that failure.
        std::vector<MatchError> errors;
        EvaluationSummary summary;
        {
          py::gil_scoped_release release;
          // The file is read inside the block so that other Python threads can run during the disk
          // access and decoding.
          map = TruthMap::Read((truth / "truth.png").string());
          // When the read fails, errors and summary keep their initial values. Neither reaches the
          // caller, because the check after the block throws first.
          if (map.Ok()) {
            errors = records.isSubpixel ? EvaluateWithTruth(records.subpixel, map.value)
                                        : EvaluateWithTruth(records.whole, map.value);
            summary = Summarize(errors, tolerance, "truth");
          }
        }
        if (!map.Ok()) throw InputError(map.error);
        py::dict result = SummaryDict(summary);
        if (perMatch) result["per_match"] = PerMatchDict(errors, "truth");
        return result;
      },
      py::arg("matches"), py::arg("truth"), py::arg("tolerance") = 2.0f, py::kw_only(), py::arg("per_match") = false,
      truthDoc.c_str());
}

}  // namespace tessaly::python
