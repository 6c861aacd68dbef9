#pragma once
// The checks the command line makes of its parameters, made of the keyword arguments with the same
// messages, as ValueError.

#include <cmath>
#include <string>

#include <pybind11/pybind11.h>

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

}  // namespace tessaly::python
