#pragma once
// Warnings for results that cannot be right: too few feature points, F and T that describe different
// geometries, and a run that ends without matches. Each is one line of text, or nothing.

#include <optional>
#include <string>

#include "files/GeometryFiles.h"

namespace tessaly {

// Fewer feature points than this in an image rarely give matches.
constexpr int kFewFeaturePoints = 30;

// Where the feature points of images 1 and 2 came from, for the advice of a warning: a detection, or
// point files (read keeping the points at least the window radius inside their image).
enum class PointSource { Detection, Files };

// Image `image` (1 or 2) holds only `count` feature points.
std::optional<std::string> FewPointsWarning(int image, int count, PointSource source = PointSource::Detection);

// How far apart, in pixels of image 3, T puts the image-3 point of a pair on an epipolar line of F
// when the pair's image-1 line is taken at 45 degrees to the image-1 epipolar line on one side or the
// other: the median over a grid of image-1 points, each paired with the point of its epipolar line of
// F nearest image 2's centre. (An image-1 line along the epipolar line would meet the image-2 epipolar
// line in no single scene line: with rows as epipolar lines, a horizontal one transfers nothing.)
// Near 0 when F and T describe the same three views; infinite when no grid point gives a finite
// transfer.
double TransferDisagreement(const FundamentalMatrix& F, const TrifocalTensor& T, int width1, int height1,
                            int width2, int height2);

// The tensor read in the other order of its file ("PVT Tensor" checked or not).
TrifocalTensor OtherTensorOrder(const TrifocalTensor& T);

// F and T agree when their transfer disagreement is at most this many pixels.
constexpr double kGeometryAgreementPixels = 2.0;

// The transfer disagreement of F with T as read and with T read in the other order of its file.
struct GeometryAgreement {
  double asRead = 0;
  double otherOrder = 0;
  bool Agrees() const { return asRead <= kGeometryAgreementPixels; }
  bool OtherOrderAgrees() const { return otherOrder <= kGeometryAgreementPixels; }
};
GeometryAgreement CheckGeometryAgreement(const FundamentalMatrix& F, const TrifocalTensor& T, int width1, int height1,
                                         int width2, int height2);

// A distance in pixels as the warnings give it: "3.4", "30".
std::string FormatPixels(double value);

// The opening of the warning for F and T that disagree: how far apart T puts the transferred points.
std::string GeometryDisagreementText(const GeometryAgreement& agreement);

// F and T disagree by more than 2 pixels of transfer: say so, and whether the tensor read in the other
// order would agree (naming --no-pvt and "PVT Tensor"). pvtTensor: how T was read.
std::optional<std::string> GeometryWarning(const FundamentalMatrix& F, const TrifocalTensor& T, bool pvtTensor,
                                           int width1, int height1, int width2, int height2);

// A run whose matches stand for under 1 % of the feature points of the image with fewer, though each
// image has more than 1,000: the sign of cameras or images given in the wrong order (0 matches is
// NoMatchWarning's).
std::optional<std::string> FewMatchesWarning(int points1, int points2, int matches);

// The step of a run that left it with 0 matches.
enum class MatchLoss { None, NoPointsInImage1, NoPointsInImage2, Matcher, Filter };

// Which step lost every match; None while matches are left. matchesAfterFilter < 0: the filter was off.
MatchLoss StepThatLostMatches(int points1, int points2, int matchesBeforeFilter, int matchesAfterFilter);

// A run that ends with 0 matches: which step lost them. matchesAfterFilter < 0: the filter was off.
std::optional<std::string> NoMatchWarning(int points1, int points2, int matchesBeforeFilter, int matchesAfterFilter,
                                          PointSource source = PointSource::Detection);

}  // namespace tessaly
