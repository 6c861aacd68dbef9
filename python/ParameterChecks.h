#pragma once
// The checks the command line makes of its parameters, made of the keyword arguments with the same
// messages, as ValueError.

#include <cmath>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "refine/MatchRefinement.h"

namespace tessaly::python {

// Line skip, column skip and filter diameter: 1 .. 1000.
inline void CheckSkipOrDiameter(int value, const std::string& name) {
  if (value < 1 || value > 1000) {
    throw pybind11::value_error(name + " must lie in 1 .. 1000, not " + std::to_string(value));
  }
}

// The derivative scale: its whole part must be an int (the epipolar-gradient matcher takes it).
inline void CheckDerivativeScale(float value) {
  if (!(std::fabs(value) < 2147483648.0f)) throw pybind11::value_error("derivative_scale is out of range");
}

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
