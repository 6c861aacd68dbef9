#pragma once
// The checks the command line makes of its parameters, made of the keyword arguments with the same
// messages, as ValueError.

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "files/TextScanner.h"
#include "pipeline/ParameterTable.h"
#include "refine/MatchRefinement.h"
#include "workspace/MemoryEstimate.h"

namespace tessaly::python {

// Number keywords as the command line takes its options: each finite once stored as a float (the
// command line's "--name needs a number").
inline void CheckNumbers(std::initializer_list<std::pair<const char*, double>> values) {
  for (const auto& [name, value] : values) {
    if (!IsParameterNumber(value)) {
      throw pybind11::value_error(std::string(name) + " needs a number, not " +
                                  std::string(pybind11::repr(pybind11::float_(value))));
    }
  }
}

// The image size bound of the command line's --max-megapixels: a limit must be above 0, and an image of
// width x height pixels (named by `what`, a path or an argument) above it is refused.
inline void CheckMegapixels(long long width, long long height, double maxMegapixels, const std::string& what) {
  if (!(maxMegapixels > 0)) throw pybind11::value_error("max_megapixels must be a positive number");
  if (!AboveMegapixelLimit(width * height, maxMegapixels)) return;
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", maxMegapixels);
  throw pybind11::value_error(what + ": " + DescribeImageSize(static_cast<int>(width), static_cast<int>(height)) +
                              " is above the limit of " + limit + " megapixels. Give max_megapixels=" +
                              std::to_string(MegapixelsToAllow(width * height)) + " or more to go ahead.");
}

// A parameter of the table (line_skip, column_skip, filter_diameter, derivative_scale) within the table's
// range, with the command line's message under the keyword.
inline void CheckParameterRange(const std::string& keyword, double value) {
  const ParameterEntry* entry = FindParameter(keyword);
  if (!entry) return;
  if (const std::optional<std::string> error = ParameterRangeError(*entry, value)) {
    throw pybind11::value_error(keyword + " " + *error);
  }
}

// A keyword's default from the parameter table, for the py::arg defaults of every function that takes it.
inline float TableDefault(const char* keyword) { return static_cast<float>(FindParameter(keyword)->DefaultValue()); }
inline int TableIntDefault(const char* keyword) { return static_cast<int>(FindParameter(keyword)->DefaultValue()); }

// Line skip, column skip and filter diameter: the table's range.
inline void CheckSkipOrDiameter(int value, const std::string& name) { CheckParameterRange(name, value); }

// The derivative scale: its whole part must be an int (the epipolar-gradient matcher takes it).
inline void CheckDerivativeScale(float value) { CheckParameterRange("derivative_scale", value); }

// The refinement of --subpixel, --subpixel-method and --subpixel-scale from subpixel_method and
// subpixel_scale, with windows of window_radius.
inline RefinementParameters SubpixelArguments(int windowRadius, const std::string& method, int scale) {
  const std::optional<AlignmentMethod> named = AlignmentMethodNamed(method);
  if (!named) {
    throw pybind11::value_error("subpixel_method must be alignment, translation or parabola, not '" + method + "'");
  }
  if (scale != 1 && scale != 2 && scale != 4) {
    throw pybind11::value_error("subpixel_scale must be 1, 2 or 4, not " + std::to_string(scale));
  }
  RefinementParameters parameters;
  parameters.windowRadius = windowRadius;
  parameters.method = *named;
  parameters.scale = scale;
  return parameters;
}

// The same with subpixel_scale also "auto" (run): the scale chosen from the images, as --subpixel-scale auto.
inline RefinementParameters SubpixelArguments(int windowRadius, const std::string& method,
                                              const pybind11::object& scale) {
  if (pybind11::isinstance<pybind11::str>(scale)) {
    const std::string text = pybind11::str(scale);
    if (text != "auto") throw pybind11::value_error("subpixel_scale must be 1, 2, 4 or 'auto', not '" + text + "'");
    RefinementParameters parameters = SubpixelArguments(windowRadius, method, 1);
    parameters.scale = RefinementParameters::kChosenScale;
    return parameters;
  }
  if (pybind11::isinstance<pybind11::bool_>(scale) || !pybind11::isinstance<pybind11::int_>(scale)) {
    throw pybind11::type_error("subpixel_scale must be 1, 2, 4 or 'auto'");
  }
  return SubpixelArguments(windowRadius, method, scale.cast<int>());
}

}  // namespace tessaly::python
