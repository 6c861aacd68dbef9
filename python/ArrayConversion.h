#pragma once
// The edge between NumPy and the core: every array that comes in is checked here and copied into the
// core's own types, so the work after it can run without the GIL; every result goes out as a new array.
// A wrong type is a TypeError, a wrong shape or value a ValueError, each naming the argument.

#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "files/GeometryFiles.h"
#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"
#include "matching/Match.h"
#include "refine/SubpixelMatch.h"
#include "sequence/Track.h"

namespace tessaly::python {

namespace py = pybind11;

// An argument taken as it came, for the checks below to judge; its type only names it in signatures.
struct ArrayArgument {
  py::object object;
  operator py::handle() const { return object; }
};
// The same for an argument that may also be a path of an image file.
struct ImageOrPathArgument {
  py::object object;
  operator py::handle() const { return object; }
};

// A 2-D uint8 array (gray) or an H x W x 3 uint8 array (RGB, converted with the weights and rounding of
// the image loader, so an RGB array of a file gives the gray image load_gray gives). Any strides.
GrayImage ImageFromArray(const py::handle& object, const std::string& name);
// The same for colour in OpenCV's BGR order.
GrayImage ImageFromArray(const py::handle& object, const std::string& name, bool bgr);
py::array_t<std::uint8_t> ArrayFromImage(const GrayImage& image);

// An (N, 2) array of integers, one "x y" row per point, in list order.
FeaturePointList PointsFromArray(const py::handle& object, const std::string& name);
py::array_t<std::int32_t> ArrayFromPoints(const FeaturePointList& points);

// An (M, 6) array of integers, one "x1 y1 x2 y2 x3 y3" row per match, in set order.
std::vector<Match> MatchesFromArray(const py::handle& object, const std::string& name);
py::array_t<std::int32_t> ArrayFromMatches(const std::vector<Match>& matches);
// An (M, 6) array of finite real numbers, one refined "x1 y1 x2 y2 x3 y3" row per match, in set order.
std::vector<SubpixelMatch> SubpixelFromArray(const py::handle& object, const std::string& name);
py::array_t<double> ArrayFromSubpixel(const std::vector<SubpixelMatch>& matches);

// A (K, 3) array of finite real numbers, one "view x y" row per view of a track, the views whole numbers
// from 0 in ascending order.
ObservedTrack TrackFromArray(const py::handle& object, const std::string& name);
py::array_t<double> ArrayFromTrack(const ObservedTrack& track);

// F a 3 x 3 and T a 3 x 3 x 3 array of real numbers, each rounded to a finite float (T[i, j, k] is the
// element stored at 9 i + 3 j + k); P a 3 x 4 array of finite numbers.
FundamentalMatrix FundamentalFromArray(const py::handle& object, const std::string& name);
TrifocalTensor TensorFromArray(const py::handle& object, const std::string& name);
ProjectionMatrix CameraFromArray(const py::handle& object, const std::string& name);
py::array_t<float> ArrayFromFundamental(const FundamentalMatrix& F);
py::array_t<float> ArrayFromTensor(const TrifocalTensor& T);
py::array_t<double> ArrayFromCamera(const ProjectionMatrix& P);

// A float, or None for a missing value (where the command line's JSON writes null).
py::object OptionalFloat(const std::optional<double>& value);

// Keeps the points at least windowRadius pixels inside an image of the given size, as the feature point
// file reader keeps them, so the matchers see what the command line's matchers see.
FeaturePointList PointsInside(const FeaturePointList& points, int width, int height, int windowRadius);

}  // namespace tessaly::python

namespace pybind11::detail {

template <>
struct type_caster<tessaly::python::ArrayArgument> {
  PYBIND11_TYPE_CASTER(tessaly::python::ArrayArgument, const_name("numpy.ndarray"));
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
};

template <>
struct type_caster<tessaly::python::ImageOrPathArgument> {
  PYBIND11_TYPE_CASTER(tessaly::python::ImageOrPathArgument, const_name("numpy.ndarray | os.PathLike"));
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
};

}  // namespace pybind11::detail
