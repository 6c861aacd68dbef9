// F and T of three cameras, in double precision, rounded to float at the end.

#include <cfloat>
#include <cmath>
#include <opencv2/core.hpp>

#include "files/GeometryFiles.h"

namespace tessaly {

namespace {

cv::Mat ToMat(const ProjectionMatrix& P) {
  cv::Mat m(3, 4, CV_64F);
  for (int n = 0; n < 12; ++n) m.at<double>(n / 4, n % 4) = P[n];
  return m;
}

// The relative size of P2 C1 below which cameras 1 and 2 count as sharing their centre: far above the
// rounding of the product (about 1e-16, or 1e-7 for cameras that went through single precision), far
// below any pair of views with a baseline.
constexpr double kSameCentre = 1e-6;
constexpr const char* kSameCentreMessage = "the fundamental matrix is zero: cameras 1 and 2 have the same centre";

bool AllFinite(const cv::Mat& m) { return cv::checkRange(m); }

// True if value rounds to a finite float.
bool FitsFloat(double value) {
  return std::isfinite(value) && std::fabs(value) < static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
}

}  // namespace

FileResult<Geometry> DeriveGeometry(const ProjectionMatrix& P1in, const ProjectionMatrix& P2in,
                                    const ProjectionMatrix& P3in) {
  FileResult<Geometry> result;
  const cv::Mat P1 = ToMat(P1in), P2 = ToMat(P2in), P3 = ToMat(P3in);
  if (!AllFinite(P1) || !AllFinite(P2) || !AllFinite(P3)) {
    result.error = "a camera matrix holds a value that is not finite";
    return result;
  }

  // Pseudo-inverse of camera 1: P1+ = P1' (P1 P1')^-1.
  const cv::Mat P1t = P1.t();
  const cv::Mat P1P1t = P1 * P1t;
  if (!AllFinite(P1P1t)) {
    result.error = "camera 1 holds numbers too large to work with";
    return result;
  }
  cv::Mat P1P1tInverse;
  if (cv::invert(P1P1t, P1P1tInverse, cv::DECOMP_LU) == 0 || !AllFinite(P1P1tInverse)) {
    result.error = "camera 1 is degenerate: P1 P1' is singular";
    return result;
  }
  const cv::Mat P1plus = P1t * P1P1tInverse;

  // Centre of camera 1: the eigenvector of P1' P1 with the smallest eigenvalue (the last row).
  const cv::Mat P1tP1 = P1t * P1;
  cv::Mat eigenvalues, eigenvectors;
  cv::eigen(P1tP1, eigenvalues, eigenvectors);
  const cv::Mat C1 = -eigenvectors.row(3).t();

  // Epipole in image 2 and F = ([e]x P2) P1+. When camera 2 sees camera 1's centre at no place (P2 C1
  // is zero but for rounding: C1 is a unit vector, so against the size of P2), the two share their
  // centre and F is rounding noise, however small or large it comes out: refused as a zero F is.
  const cv::Mat e = P2 * C1;
  if (cv::norm(e) <= kSameCentre * cv::norm(P2)) {
    result.error = kSameCentreMessage;
    return result;
  }
  const double ex = e.at<double>(0), ey = e.at<double>(1), ez = e.at<double>(2);
  const cv::Mat cross = (cv::Mat_<double>(3, 3) << 0, -ez, ey, ez, 0, -ex, -ey, ex, 0);
  const cv::Mat crossP2 = cross * P2;
  const cv::Mat F = crossP2 * P1plus;
  bool zero = true;
  for (int n = 0; n < 9; ++n) {
    const double value = F.at<double>(n / 3, n % 3);
    if (!FitsFloat(value)) {
      result.error = "the fundamental matrix of cameras 1 and 2 overflows single precision";
      return result;
    }
    result.value.F[n] = static_cast<float>(value);
    zero = zero && result.value.F[n] == 0.0f;
  }
  if (zero) {
    // An all-zero F would let no match through, without a word why.
    result.error = kSameCentreMessage;
    return result;
  }

  // T(i, j, k) = det(row i+1 of P3; row i+2 of P3; row j of P1; row k of P2), rows of P3 taken cyclically.
  cv::Mat rows(4, 4, CV_64F);
  for (int i = 0; i < 3; ++i) {
    P3.row((i + 1) % 3).copyTo(rows.row(0));
    P3.row((i + 2) % 3).copyTo(rows.row(1));
    for (int j = 0; j < 3; ++j) {
      P1.row(j).copyTo(rows.row(2));
      for (int k = 0; k < 3; ++k) {
        P2.row(k).copyTo(rows.row(3));
        const double determinant = cv::determinant(rows);
        if (!FitsFloat(determinant)) {
          result.error = "the trifocal tensor of the three cameras overflows single precision";
          return result;
        }
        result.value.T[9 * i + 3 * j + k] = static_cast<float>(determinant);
      }
    }
  }

  // Normalise by the largest signed element (not the largest magnitude).
  float largest = 0.0f;
  for (float value : result.value.T) {
    if (value > largest) largest = value;
  }
  if (!(largest > 0.0f)) {
    result.error = "no element of the trifocal tensor is positive, so it cannot be normalised";
    return result;
  }
  for (float& value : result.value.T) value /= largest;
  return result;
}

}  // namespace tessaly
