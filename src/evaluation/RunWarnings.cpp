/*
 * Judges a run from its point counts, its match counts and its two geometries, and returns a line
 * of advice or nothing. The geometry check sends a grid of image-1 points through F to image 2 and
 * through T to image 3, measures how far two transfers of one pair land apart, and repeats this
 * with the last two indices of T swapped to see whether the tensor was read in the wrong order.
 * The match check first finds the step that lost the matches and then words the advice for it. No
 * state is kept between calls.
 */
#include "evaluation/RunWarnings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace tessaly {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The image-3 point that T gives for the line l1 through x1 and the point x2: the meeting point of the
// image-3 lines of l1 with a horizontal and a vertical line through x2 (image 3 on T's first index,
// image 1 on the second, image 2 on the third).
std::optional<Vec3> Transfer(const TrifocalTensor& T, const Vec3& l1, double x2, double y2) {
  const Vec3 lines2[2] = {{0, 1, -y2}, {1, 0, -x2}};
  Vec3 l3[2] = {};
  for (int n = 0; n < 2; ++n) {
    for (int i = 0; i < 3; ++i) {
      double sum = 0;
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) sum += l1[j] * lines2[n][k] * double(T[static_cast<size_t>(9 * i + 3 * j + k)]);
      }
      l3[n][static_cast<size_t>(i)] = sum;
    }
  }
  // The cross product of two homogeneous lines is their common point. Parallel lines give a third
  // coordinate of 0, and identical lines give all zeros.
  const Vec3 x3 = Cross(l3[0], l3[1]);
  const double scale = std::max({std::fabs(x3[0]), std::fabs(x3[1]), std::fabs(x3[2])});
  // Homogeneous coordinates have no fixed size, so the third one is compared with the largest
  // rather than with a fixed limit. The comparisons are negated so that a NaN third coordinate
  // also ends here.
  if (!(scale > 0) || !(std::fabs(x3[2]) > 1e-12 * scale)) return std::nullopt;
  return Vec3{x3[0] / x3[2], x3[1] / x3[2], 1};
}

}  // namespace

std::string FormatPixels(double value) {
  char text[32];
  // The choice of format looks at the value before rounding: 3.42 gives "3.4" and 30.2 gives "30",
  // but 9.97 is still below 10 and gives "10.0".
  std::snprintf(text, sizeof text, value < 10 ? "%.1f" : "%.0f", value);
  return text;
}

std::optional<std::string> FewPointsWarning(int image, int count, PointSource source) {
  if (count >= kFewFeaturePoints) return std::nullopt;
  if (source == PointSource::Files) {
    return "image " + std::to_string(image) + " has only " + std::to_string(count) +
           " feature points in its point file (at least the window radius inside the image), too few for "
           "matching: detect a number of corners per image with 'detect --corners-per-megapixel' (for example "
           "5000; in the dialog \"Auto\")";
  }
  return "image " + std::to_string(image) + " has only " + std::to_string(count) +
         " feature points, too few for matching: keep a number of corners per image instead of a fixed "
         "threshold with --corners-per-megapixel (for example 5000; in the dialog \"Auto\")";
}

double TransferDisagreement(const FundamentalMatrix& F, const TrifocalTensor& T, int width1, int height1,
                            int width2, int height2) {
  constexpr int kGrid = 7;
  std::vector<double> distances;
  // Pixel centres lie at whole numbers, so the centre of an 800 pixel wide image is at 399.5.
  const double cx = (width2 - 1) / 2.0, cy = (height2 - 1) / 2.0;
  for (int gy = 1; gy <= kGrid; ++gy) {
    for (int gx = 1; gx <= kGrid; ++gx) {
      // Dividing by kGrid + 1 keeps the 49 points off the borders: a width of 800 gives x1 = 100,
      // 200, ... 700.
      const double x1 = width1 * gx / (kGrid + 1.0), y1 = height1 * gy / (kGrid + 1.0);
      // The epipolar line of x1 in image 2 and its point nearest the centre of image 2.
      Vec3 l{};
      for (int r = 0; r < 3; ++r) {
        l[static_cast<size_t>(r)] = double(F[static_cast<size_t>(3 * r)]) * x1 +
                                    double(F[static_cast<size_t>(3 * r + 1)]) * y1 + double(F[static_cast<size_t>(3 * r + 2)]);
      }
      const double norm = l[0] * l[0] + l[1] * l[1];
      if (!(norm > 0)) continue;
      // Foot of the perpendicular from the image centre. For l = (0, 2, -200), the line y = 100,
      // and the centre (399.5, 299.5), norm is 4 and along is 399 / 4 = 99.75, so y2 = 299.5 - 2 *
      // 99.75 = 100 and x2 stays 399.5.
      const double along = (l[0] * cx + l[1] * cy + l[2]) / norm;
      const double x2 = cx - along * l[0], y2 = cy - along * l[1];
      // The epipolar line of x2 in image 1 (through x1) and the two image-1 lines through x1 at 45
      // degrees to it, square to each other.
      const double a1 = double(F[0]) * x2 + double(F[3]) * y2 + double(F[6]);
      // a1 and b1 read F down its columns, the transpose of the product above. The third component
      // is not needed, because the lines built from them get their offset from x1.
      const double b1 = double(F[1]) * x2 + double(F[4]) * y2 + double(F[7]);
      if (!(a1 * a1 + b1 * b1 > 0)) continue;
      // Turning the normal (a1, b1) by 45 degrees either way gives these two, and the last term
      // makes each pass through (x1, y1). For a horizontal epipolar line with (a1, b1) = (0, 1)
      // they are (-1, 1, x1 - y1) and (1, 1, -x1 - y1).
      const Vec3 rising = {a1 - b1, a1 + b1, -(a1 - b1) * x1 - (a1 + b1) * y1};
      const Vec3 falling = {a1 + b1, b1 - a1, -(a1 + b1) * x1 - (b1 - a1) * y1};
      // Each image-1 line stands for a plane through camera 1, and the transfer follows the point
      // where the ray of x2 meets it. If the rays of x1 and x2 meet, as F says, both planes
      // contain that point and the two transfers coincide; otherwise the ray crosses the planes at
      // different places.
      std::optional<Vec3> a = Transfer(T, rising, x2, y2), b = Transfer(T, falling, x2, y2);
      // A line through view 3's epipole in image 1 transfers nothing (its plane holds camera 3's centre;
      // with epipoles at infinity that holds at every grid point): the line square to the epipolar
      // line stands in for it, since only one line through x1 passes through that epipole.
      if (!a || !b) {
        const Vec3 square = {-b1, a1, b1 * x1 - a1 * y1};
        (a ? b : a) = Transfer(T, square, x2, y2);
      }
      // If both slanted lines failed, only a was replaced above, so b is still empty and the grid
      // point is dropped.
      if (!a || !b) continue;
      distances.push_back(std::hypot((*a)[0] - (*b)[0], (*a)[1] - (*b)[1]));
    }
  }
  // Infinity fails both agreement tests and makes the text say that the positions do not exist.
  if (distances.empty()) return std::numeric_limits<double>::infinity();
  // Only the middle element has to be in place, so a partial sort is enough. An even count takes
  // the upper of the two middle values: index 2 of 4.
  std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
  return distances[distances.size() / 2];
}

TrifocalTensor OtherTensorOrder(const TrifocalTensor& T) {
  TrifocalTensor other;
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      // Swaps the image-1 and image-2 indices and leaves the image-3 index: element 5 (i 0, j 1, k
      // 2) comes from element 7. Applying it twice restores T.
      for (size_t k = 0; k < 3; ++k) other[9 * i + 3 * j + k] = T[9 * i + 3 * k + j];
    }
  }
  return other;
}

GeometryAgreement CheckGeometryAgreement(const FundamentalMatrix& F, const TrifocalTensor& T, int width1, int height1,
                                         int width2, int height2) {
  return {TransferDisagreement(F, T, width1, height1, width2, height2),
          TransferDisagreement(F, OtherTensorOrder(T), width1, height1, width2, height2)};
}

// Words the disagreement without testing for it, so callers check Agrees() first.
std::string GeometryDisagreementText(const GeometryAgreement& agreement) {
  const double given = agreement.asRead;
  return "F and T disagree: points on the epipolar lines of F transfer through T to image-3 positions " +
         (std::isfinite(given) ? FormatPixels(given) + " px apart (median)" : std::string("that do not exist"));
}

std::optional<std::string> GeometryWarning(const FundamentalMatrix& F, const TrifocalTensor& T, bool pvtTensor,
                                           int width1, int height1, int width2, int height2) {
  const GeometryAgreement agreement = CheckGeometryAgreement(F, T, width1, height1, width2, height2);
  // Agreement as read settles it, even if the other order would agree too.
  if (agreement.Agrees()) return std::nullopt;
  std::string text = GeometryDisagreementText(agreement);
  if (agreement.OtherOrderAgrees()) {
    // The advice is to change the present setting, so pvtTensor must say how this very T was read;
    // the wrong value would name the setting already in use.
    text += pvtTensor ? "; the tensor file read in storage order agrees with F: read it with --no-pvt "
                        "(dialog: uncheck \"PVT Tensor\")"
                      : "; the tensor file read in PVT order agrees with F: read it without --no-pvt "
                        "(dialog: check \"PVT Tensor\")";
  } else {
    text += "; check that F and T come from the same cameras";
  }
  return text;
}

MatchLoss StepThatLostMatches(int points1, int points2, int matchesBeforeFilter, int matchesAfterFilter) {
  // With the filter off, the count before it is the final one: 120 and -1 mean that matches are
  // left, 0 and -1 that none are.
  if (matchesAfterFilter > 0 || (matchesAfterFilter < 0 && matchesBeforeFilter > 0)) return MatchLoss::None;
  // The causes are tested in the order of the run, so an earlier step takes the blame: with no
  // points in either image, image 1 is named. For 500 and 400 points, 0 matches before the filter
  // gives Matcher, and 120 before and 0 after gives Filter.
  if (points1 == 0) return MatchLoss::NoPointsInImage1;
  if (points2 == 0) return MatchLoss::NoPointsInImage2;
  return matchesBeforeFilter == 0 ? MatchLoss::Matcher : MatchLoss::Filter;
}

std::optional<std::string> FewMatchesWarning(int points1, int points2, int matches) {
  constexpr int kManyPoints = 1000;
  const int fewer = std::min(points1, points2);
  // Compares in whole numbers, widened because matches * 100 overflows an int above about 21
  // million. For 2000 and 5000 points, 19 matches warn (1900 < 2000) and 20 do not.
  if (fewer <= kManyPoints || matches <= 0 || static_cast<long long>(matches) * 100 >= fewer) return std::nullopt;
  return "only " + std::to_string(matches) + " matches of " + std::to_string(points1) + " and " +
         std::to_string(points2) + " feature points (under 1 %): check the order of the cameras or the images";
}

std::optional<std::string> NoMatchWarning(int points1, int points2, int matchesBeforeFilter, int matchesAfterFilter,
                                          PointSource source) {
  switch (StepThatLostMatches(points1, points2, matchesBeforeFilter, matchesAfterFilter)) {
    case MatchLoss::None:
      return std::nullopt;
    case MatchLoss::NoPointsInImage1:
    case MatchLoss::NoPointsInImage2:
      if (source == PointSource::Files) {
        // Testing image 1 first matches the order in StepThatLostMatches, so the number printed is
        // the image it blamed.
        return "0 matches: the point file of image " + std::string(points1 == 0 ? "1" : "2") +
               " gives no feature points at least the window radius inside the image";
      }
      return "0 matches: the detection found no feature points in image " + std::string(points1 == 0 ? "1" : "2") +
             " (try --corners-per-megapixel)";
    case MatchLoss::Matcher:
      return "0 matches: the matcher paired none of the " + std::to_string(points1) + " and " +
             std::to_string(points2) + " feature points (check that F and T belong to the images)";
    case MatchLoss::Filter:
      // The filter's text stands after the switch, so that the function returns a value on each
      // path.
      break;
  }
  return "0 matches: the disparity-gradient filter removed all " + std::to_string(matchesBeforeFilter) +
         " matches of the matcher";
}

}  // namespace tessaly
