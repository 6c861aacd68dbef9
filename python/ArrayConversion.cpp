/*
 * Moves points, matches, tracks, matrices and images between NumPy arrays and the core's types. An
 * incoming array passes its type, dtype and shape tests before its elements are read, and number
 * ranges are tested as the values are copied. Integer rows go through IntegerRows and IntValue,
 * real numbers through RealValues for a fixed shape or RealRows for a free row count, and images
 * through their own path to ColorToGray. The outgoing functions fill a newly allocated array. All
 * but PointsInside handle Python objects and need the GIL held.
 */
#include "ArrayConversion.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include <opencv2/core.hpp>

#include "imaging/ImageOps.h"

namespace tessaly::python {

namespace {

std::string TypeName(const py::handle& object) { return py::str(py::type::handle_of(object).attr("__name__")); }

// Follows Python's way of writing tuples, so a message matches what array.shape prints: one axis
// gives "(5,)" with its trailing comma, two give "(4, 3)", and a zero-dimensional array gives
// "()".
std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < array.ndim(); ++d) {
    text += (d ? ", " : "") + std::to_string(array.shape(d));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// Tests the type without converting, so a list of lists is refused even where NumPy could build an
// array from it. The returned handle shares the caller's data and holds one more reference to it;
// no element is copied yet.
py::array RequireArray(const py::handle& object, const std::string& name, const std::string& what) {
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error(name + " must be a NumPy array (" + what + "), not " + TypeName(object));
  }
  return py::reinterpret_borrow<py::array>(object);
}

std::string DtypeName(const py::array& array) { return py::str(array.dtype()); }

// An integer array of the given column count, as int64 (any integer dtype; values outside int are
// refused when they are read).
py::array_t<long long> IntegerRows(const py::handle& object, const std::string& name, py::ssize_t columns,
                                   const std::string& what) {
  py::array array = RequireArray(object, name, what);
  // The kind letter covers every width and byte order at once: 'i' is signed and 'u' unsigned.
  // Booleans have kind 'b' and floats 'f', so both are refused, even a float array holding whole
  // numbers.
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    throw py::type_error(name + " must hold integers (" + what + "), not " + DtypeName(array));
  }
  if (array.ndim() != 2 || array.shape(1) != columns) {
    throw py::value_error(name + " must have shape (N, " + std::to_string(columns) + ") (" + what + "), not " +
                          ShapeText(array));
  }
  // Unsigned 64-bit values above the int64 range would wrap in the conversion below.
  if (kind == 'u' && array.itemsize() == 8 && array.size() > 0 && py::int_(array.attr("max")()) > py::int_(INT_MAX)) {
    throw py::value_error(name + " holds values outside the 32-bit pixel coordinates");
  }
  // After the test above every remaining value fits in 64 signed bits, so this conversion cannot
  // change a number. The narrower limit of int is left to IntValue, which can then name the
  // offending value.
  return py::array_t<long long>::ensure(array);
}

// Takes the 64-bit value so that the comparison happens before narrowing: 2147483648 is refused
// here, where a plain cast to int would turn it into a negative coordinate.
int IntValue(long long value, const std::string& name) {
  if (value < INT_MIN || value > INT_MAX) {
    throw py::value_error(name + " holds " + std::to_string(value) + ", outside the 32-bit pixel coordinates");
  }
  return static_cast<int>(value);
}

// The values of a real-valued array of the given shape, in C order, as doubles.
std::vector<double> RealValues(const py::handle& object, const std::string& name, const std::vector<py::ssize_t>& shape,
                               const std::string& what) {
  py::array array = RequireArray(object, name, what);
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error(name + " must hold real numbers (" + what + "), not " + DtypeName(array));
  }
  bool same = array.ndim() == static_cast<py::ssize_t>(shape.size());
  // A wrong number of axes leaves same false from the start, so the loop never asks for an axis
  // the array lacks. Otherwise it stops at the first axis whose length differs.
  for (size_t d = 0; same && d < shape.size(); ++d) same = array.shape(static_cast<py::ssize_t>(d)) == shape[d];
  if (!same) throw py::value_error(name + " must have shape " + what + ", not " + ShapeText(array));
  // The c_style flag yields contiguous values in row order, which the flat copy from data() relies
  // on. A transposed or sliced input is therefore rearranged into a temporary, and integers or
  // narrower floats become doubles on the way.
  const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  // A failed conversion comes back from ensure as an empty object with the Python error cleared,
  // so it has to be turned into an exception here.
  if (!values) throw py::type_error(name + ": cannot read its values as numbers");
  return std::vector<double>(values.data(), values.data() + values.size());
}

// An (N, columns) array of real numbers, row by row; `what` names its shape ("(M, 6)").
std::vector<double> RealRows(const py::handle& object, const std::string& name, py::ssize_t columns,
                             const std::string& what) {
  if (!py::isinstance<py::array>(object)) throw py::type_error(name + " must be a NumPy array of " + what + " numbers");
  const py::array array = py::reinterpret_borrow<py::array>(object);
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error(name + " must hold real numbers, not " + std::string(py::str(array.dtype())));
  }
  // Only the column count is fixed. With N rows the result holds N * columns values, row n
  // starting at n * columns, so callers can step through it in whole rows; an array of shape (0,
  // columns) gives an empty vector.
  if (array.ndim() != 2 || array.shape(1) != columns) throw py::value_error(name + " must have shape " + what);
  const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  return std::vector<double>(values.data(), values.data() + values.size());
}

// The bound is FLT_MAX plus half the spacing of the largest floats: FLT_MAX is 2^128 - 2^104, and
// the half step is 2^103. Doubles below that sum round to FLT_MAX at most, while the sum itself
// ties and rounds to infinity, hence the strict comparison. A value slightly above FLT_MAX is thus
// accepted and stored as FLT_MAX.
float FiniteFloat(double value, const std::string& name) {
  // As the readers of .FM and .TM files: the number must round to a finite float.
  if (!(std::isfinite(value) && std::fabs(value) < static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103))) {
    throw py::value_error(name + " holds a value that is not a finite float");
  }
  return static_cast<float>(value);
}

}  // namespace

GrayImage ImageFromArray(const py::handle& object, const std::string& name) { return ImageFromArray(object, name, false); }

GrayImage ImageFromArray(const py::handle& object, const std::string& name, bool bgr) {
  const std::string what = "uint8, H x W gray or H x W x 3 colour";
  py::array array = RequireArray(object, name, what);
  // The pixel access below reads raw bytes as uint8 without looking at the dtype again, so this
  // test is what makes those reads valid. Wider integers and floats are refused instead of being
  // scaled or cut.
  if (!array.dtype().is(py::dtype::of<std::uint8_t>())) {
    throw py::type_error(name + " must have dtype uint8 (" + what + "), not " + DtypeName(array));
  }
  // The axis count decides first: an array of shape (480, 3) is a gray image three pixels wide,
  // while (480, 640, 1) and (480, 640, 4) match neither form.
  const bool gray = array.ndim() == 2, colour = array.ndim() == 3 && array.shape(2) == 3;
  if (!gray && !colour) throw py::value_error(name + " must have shape (H, W) or (H, W, 3), not " + ShapeText(array));
  const py::ssize_t height = array.shape(0), width = array.shape(1);
  if (height < 1 || width < 1) throw py::value_error(name + " is empty: shape " + ShapeText(array));
  if (height > INT_MAX || width > INT_MAX) throw py::value_error(name + " is too large: shape " + ShapeText(array));
  const int W = static_cast<int>(width), H = static_cast<int>(height);
  if (gray) {
    // The accessor checks the number of axes once and then follows the array's strides without
    // bounds checks, so flipped or sliced views read correctly as long as x and y stay within W
    // and H.
    const auto pixels = array.unchecked<std::uint8_t, 2>();
    GrayImage image(W, H);
    for (int y = 0; y < H; ++y) {
      std::uint8_t* row = image.Row(y);
      for (int x = 0; x < W; ++x) row[x] = pixels(y, x);
    }
    return image;
  }
  // The loader converts OpenCV's BGR pixels; give it the same channels in the same order.
  const auto pixels = array.unchecked<std::uint8_t, 3>();
  cv::Mat bgrPixels(H, W, CV_8UC3);
  // These are the source channels for positions 0 and 2 of each output pixel; green stays in the
  // middle either way. An RGB pixel (10, 20, 30) is stored as 30, 20, 10, while with bgr set it is
  // copied unchanged.
  const int blue = bgr ? 0 : 2, red = bgr ? 2 : 0;
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = bgrPixels.ptr<std::uint8_t>(y);
    for (int x = 0; x < W; ++x) {
      row[3 * x] = pixels(y, x, blue);
      row[3 * x + 1] = pixels(y, x, 1);
      row[3 * x + 2] = pixels(y, x, red);
    }
  }
  return ColorToGray(bgrPixels);
}

py::array_t<std::uint8_t> ArrayFromImage(const GrayImage& image) {
  py::array_t<std::uint8_t> array({image.Height(), image.Width()});
  auto out = array.mutable_unchecked<2>();
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) out(y, x) = row[x];
  }
  return array;
}

FeaturePointList PointsFromArray(const py::handle& object, const std::string& name) {
  const auto rows = IntegerRows(object, name, 2, "one x y row per point");
  const auto values = rows.unchecked<2>();
  // Rows are appended in array order without sorting or merging, so duplicates stay and indices
  // agree on both sides. An input of shape (0, 2) gives an empty list.
  FeaturePointList points;
  points.Reserve(static_cast<int>(values.shape(0)));
  for (py::ssize_t n = 0; n < values.shape(0); ++n) {
    points.Append(IntValue(values(n, 0), name), IntValue(values(n, 1), name));
  }
  return points;
}

py::array_t<std::int32_t> ArrayFromPoints(const FeaturePointList& points) {
  py::array_t<std::int32_t> array({static_cast<py::ssize_t>(points.Count()), py::ssize_t{2}});
  auto out = array.mutable_unchecked<2>();
  for (int n = 0; n < points.Count(); ++n) {
    out(n, 0) = points[n].x;
    out(n, 1) = points[n].y;
  }
  return array;
}

std::vector<Match> MatchesFromArray(const py::handle& object, const std::string& name) {
  const auto rows = IntegerRows(object, name, 6, "one x1 y1 x2 y2 x3 y3 row per match");
  const auto values = rows.unchecked<2>();
  std::vector<Match> matches;
  matches.reserve(static_cast<size_t>(values.shape(0)));
  for (py::ssize_t n = 0; n < values.shape(0); ++n) {
    int v[6];
    // All six numbers pass the range test before the match is built, so one bad coordinate raises
    // and the whole call returns nothing.
    for (int k = 0; k < 6; ++k) v[k] = IntValue(values(n, k), name);
    matches.emplace_back(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  return matches;
}

py::array_t<std::int32_t> ArrayFromMatches(const std::vector<Match>& matches) {
  py::array_t<std::int32_t> array({static_cast<py::ssize_t>(matches.size()), py::ssize_t{6}});
  auto out = array.mutable_unchecked<2>();
  for (size_t n = 0; n < matches.size(); ++n) {
    const Match& m = matches[n];
    const py::ssize_t i = static_cast<py::ssize_t>(n);
    for (int v = 0; v < 3; ++v) {
      // View v owns columns 2v and 2v + 1, so the third view (v = 2) fills columns 4 and 5.
      // MatchesFromArray reads the same order back.
      out(i, 2 * v) = m.x[v];
      out(i, 2 * v + 1) = m.y[v];
    }
  }
  return array;
}

py::array_t<double> ArrayFromSubpixel(const std::vector<SubpixelMatch>& matches) {
  py::array_t<double> array({static_cast<py::ssize_t>(matches.size()), py::ssize_t{6}});
  auto out = array.mutable_unchecked<2>();
  for (size_t n = 0; n < matches.size(); ++n) {
    const py::ssize_t i = static_cast<py::ssize_t>(n);
    for (int v = 0; v < 3; ++v) {
      out(i, 2 * v) = matches[n].x[v];
      out(i, 2 * v + 1) = matches[n].y[v];
    }
  }
  return array;
}

std::vector<SubpixelMatch> SubpixelFromArray(const py::handle& object, const std::string& name) {
  const std::vector<double> values = RealRows(object, name, 6, "(M, 6)");
  std::vector<SubpixelMatch> matches;
  // RealRows has fixed the column count at six, so the size is a multiple of six and v[0] to v[5]
  // stay inside the vector.
  for (size_t n = 0; n < values.size(); n += 6) {
    const double* v = values.data() + n;
    for (int k = 0; k < 6; ++k) {
      if (!std::isfinite(v[k])) throw py::value_error(name + " holds a value that is not finite");
    }
    matches.emplace_back(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  return matches;
}

ObservedTrack TrackFromArray(const py::handle& object, const std::string& name) {
  const std::vector<double> values = RealRows(object, name, 3, "(K, 3)");
  ObservedTrack track;
  for (size_t n = 0; n < values.size(); n += 3) {
    const double* v = values.data() + n;
    if (!std::isfinite(v[1]) || !std::isfinite(v[2])) throw py::value_error(name + " holds a value that is not finite");
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // limit of 1e9 keeps the later cast to int in range. Views must rise strictly: 0, 2, 5 passes,
    // while 0, 2, 2 and 0, 1.5 raise. The empty test must come before back(), since the first row
    // has no predecessor.
    if (!(v[0] >= 0 && v[0] <= 1e9 && v[0] == std::floor(v[0])) || (!track.empty() && v[0] <= track.back().view)) {
      throw py::value_error(name + ": views must be whole numbers from 0, in ascending order");
    }
    track.push_back({static_cast<int>(v[0]), v[1], v[2]});
  }
  return track;
}

py::array_t<double> ArrayFromTrack(const ObservedTrack& track) {
  py::array_t<double> array({static_cast<py::ssize_t>(track.size()), py::ssize_t{3}});
  auto out = array.mutable_unchecked<2>();
  for (size_t n = 0; n < track.size(); ++n) {
    const py::ssize_t i = static_cast<py::ssize_t>(n);
    out(i, 0) = track[n].view;
    out(i, 1) = track[n].x;
    out(i, 2) = track[n].y;
  }
  return array;
}

FundamentalMatrix FundamentalFromArray(const py::handle& object, const std::string& name) {
  const std::vector<double> values = RealValues(object, name, {3, 3}, "(3, 3)");
  FundamentalMatrix F;
  for (size_t n = 0; n < 9; ++n) F[n] = FiniteFloat(values[n], name);
  return F;
}

TrifocalTensor TensorFromArray(const py::handle& object, const std::string& name) {
  const std::vector<double> values = RealValues(object, name, {3, 3, 3}, "(3, 3, 3)");
  TrifocalTensor T;
  // The values arrive in row order with the last index running fastest, so element (1, 2, 0) is
  // values[15] and lands in T[15].
  for (size_t n = 0; n < 27; ++n) T[n] = FiniteFloat(values[n], name);
  return T;
}

ProjectionMatrix CameraFromArray(const py::handle& object, const std::string& name) {
  const std::vector<double> values = RealValues(object, name, {3, 4}, "(3, 4)");
  ProjectionMatrix P;
  for (size_t n = 0; n < 12; ++n) {
    // Cameras keep double precision, so only infinities and NaN are refused; the float limit used
    // for F and T does not apply.
    if (!std::isfinite(values[n])) throw py::value_error(name + " holds a value that is not finite");
    P[n] = values[n];
  }
  return P;
}

py::array_t<float> ArrayFromFundamental(const FundamentalMatrix& F) {
  py::array_t<float> array({3, 3});
  // A newly made array is contiguous in row order, so a flat copy puts element n at row n / 3 and
  // column n % 3; F[5] becomes (1, 2).
  std::copy(F.begin(), F.end(), array.mutable_data());
  return array;
}

py::array_t<float> ArrayFromTensor(const TrifocalTensor& T) {
  py::array_t<float> array({3, 3, 3});
  std::copy(T.begin(), T.end(), array.mutable_data());
  return array;
}

py::array_t<double> ArrayFromCamera(const ProjectionMatrix& P) {
  py::array_t<double> array({3, 4});
  std::copy(P.begin(), P.end(), array.mutable_data());
  return array;
}

FeaturePointList PointsInside(const FeaturePointList& points, int width, int height, int windowRadius) {
  // Widened so that width - r and height - r cannot overflow int. With width 100 and radius 5, x
  // from 5 to 94 is kept; if twice the radius reaches the width or height, no point remains.
  const long long r = windowRadius;
  FeaturePointList inside;
  for (const FeaturePoint& p : points) {
    if (r <= p.x && p.x < width - r && r <= p.y && p.y < height - r) inside.Append(p);
  }
  return inside;
}

py::object OptionalFloat(const std::optional<double>& value) {
  // The test is for presence, not for the number, so a stored 0.0 goes out as 0.0 and not as None.
  // Both branches are wrapped in py::object because the conditional needs one common type.
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

}  // namespace tessaly::python
