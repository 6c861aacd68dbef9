/*
 * Looks up the label and tooltip of a field by its control number, in a single switch without
 * state. The texts are string literals, so the returned pointers stay valid for the whole run and
 * must not be freed. Defaults and ranges are written out as plain text, not taken from the
 * parameters, so a change to a parameter has to be repeated here by hand.
 */
#include "ui/FieldHelp.h"

#include "ui/ControlIds.h"

namespace tessaly::ui {

FieldHelp HelpOfField(int control) {
  switch (control) {
    case kHarrisThreshold1:
      return {"Image 1 Threshold",
              "Smallest corner response (minimum eigenvalue of the gradient matrix) a point of image 1 needs.\n"
              "Unit: response of the 3x3 Sobel derivatives on gray levels 0..1. Default 2."};
    case kHarrisThreshold2:
      return {"Image 2 Threshold",
              "Smallest corner response (minimum eigenvalue of the gradient matrix) a point of image 2 needs.\n"
              "Unit: response of the 3x3 Sobel derivatives on gray levels 0..1. Default 2."};
    case kEgDetectThreshold:
      return {"Threshold (Epipolar Gradient)",
              "Smallest gradient along the epipolar line a point needs.\nUnit: gray levels per pixel. Default 60."};
    case kLineSkip:
      return {"Line Skip in Image 1",
              "Epipolar-gradient detection on every n-th line of image 1 (image 2 uses every line).\n"
              "Unit: lines, 1 to 1000. Default 5."};
    case kColumnSkip:
      return {"Column Skip in Image 1",
              "Epipolar-gradient detection on every n-th column of image 1.\nUnit: columns, 1 to 1000. Default 1."};
    // The whole number is what TruncatedScale makes of the entry: 2.9 goes to the detection as 2.9
    // but is recorded as 2.
    case kDerivativeScale:
      return {"Scale of Derivative",
              "Scale (sigma) of the derivative-of-Gaussian filters of the epipolar-gradient detection; the\n"
              "matching uses it cut to a whole number.\nUnit: pixels. Default 2."};
    case kFilterDiameter:
      return {"Derivation Filter Diameter",
              "Side of the derivative filters of the epipolar-gradient detection and matching.\n"
              "Unit: pixels, 1 to 1000. Default 9."};
    // The same entry goes to both detectors and to the reader of corner files.
    case kWindowRadius:
      return {"Window Radius",
              "Half side of the correlation window; also the border kept free of feature points.\n"
              "Unit: pixels. Default 4."};
    case kCorrelationThreshold:
      return {"Threshold (Correlation-based)",
              "Lowest normalised cross-correlation a match is accepted with.\nUnit: none, -1 to 1. Default 0.5."};
    case kSearchRadius3:
      return {"Search Radius in Image 3",
              "Half side of the square searched in image 3 around the transferred point.\nUnit: pixels. Default 2."};
    // The limit is a square, so 3 pixels have to be typed as 9.
    case kEpipolarDistance2:
      return {"Distance from Epipolar Line in Image 2",
              "Largest squared distance of an image-2 point from the epipolar line (1 = 1 pixel, 4 = 2 pixels).\n"
              "Unit: square pixels. Default 1."};
    case kEgMatchThreshold:
      return {"Threshold (Epipolar Gradient-based)",
              "Highest cost an epipolar-gradient match is accepted with.\nUnit: gray levels. Default 40."};
    // With the default 90, a difference of 0.2 radians adds 18 to the cost, nearly half of the 40
    // that kEgMatchThreshold allows by default.
    case kWeightRatio:
      return {"Weight Ratio",
              "Cost added per radian of difference between the edge directions in image 3.\n"
              "Unit: gray levels per radian. Default 90."};
    case kMinGradient3:
      return {"Min Gradiant in Image 3",
              "Weakest gradient accepted at the transferred point in image 3.\nUnit: gray levels per pixel. Default 50."};
    case kNeighborsConsidered:
      return {"Neighbors Considered",
              "Number of nearest matches the disparity-gradient filter examines for each match.\n"
              "Unit: matches. Default 3."};
    // With the defaults, 2 of the 3 nearest matches must agree. A number above that of
    // kNeighborsConsidered could not be reached.
    case kConsistentNeighbors:
      return {"Consistant Neighbors",
              "How many of the examined neighbours must agree for a match to stay.\nUnit: matches. Default 2."};
    // Disparities that differ by 5 between matches 10 pixels apart give 0.5 and agree under the
    // default 1; a difference of 15 gives 1.5 and does not.
    case kDispGradThreshold:
      return {"Disp. Grad. Threshold",
              "Largest disparity gradient (difference of disparities over distance) that agrees.\n"
              "Unit: none. Default 1."};
    // Empty strings instead of null let a caller build a std::string without a test.
    default:
      return {"", ""};
  }
}

}  // namespace tessaly::ui
