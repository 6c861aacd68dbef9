/*
 * Gives the dialog's controls fixed whole numbers, so that a plain int can name one. The
 * enumeration is unscoped: its values turn into int without a cast, as in the EnableButton calls
 * and the switch of HelpOfField. The numbers have gaps and related controls need not be
 * neighbours. The two Harris thresholds are 1004 and 1030, so one must not be computed from the
 * other.
 */
#pragma once
// The numbers that identify the dialog's controls; tests and the command table refer to them.

namespace tessaly::ui {

enum ControlId : int {
  kClose = 1,
  kOpenImages = 1000,
  kShowImages = 1001,
  kDetectHarris = 1002,
  kHarrisThreshold1 = 1004,
  kSearchRadius3 = 1005,
  kMatchCorrelation = 1006,
  kCorrelationThreshold = 1007,
  kEpipolarDistance2 = 1008,
  kWindowRadius = 1009,
  kRemoveInconsistencies = 1010,
  kConsistentNeighbors = 1011,
  kDispGradThreshold = 1012,
  kNeighborsConsidered = 1013,
  kOpenFundamentalTensor = 1014,
  kOpenCameras = 1017,
  kMatchEpipolarGradient = 1018,
  kEgMatchThreshold = 1019,
  kDetectEpipolarGradient = 1020,
  kEgDetectThreshold = 1021,
  kDerivativeScale = 1022,
  kLineSkip = 1024,
  kMinGradient3 = 1025,
  kStatusLine = 1026,
  kFilterDiameter = 1027,
  kColumnSkip = 1028,
  kHarrisThreshold2 = 1030,
  kSaveMatches = 1031,
  kWeightRatio = 1032,
  kDetectCombined = 1034,
  kLoadFeaturePoints = 1035,
  kAddMatches = 1037,
  kPvtTensor = 1038,
  kSaveFeaturePoints = 1039,
  kSaveFeatureImages = 1040,
  kClearFeaturePoints = 1041,
  kClearMatches = 1042,
  kSaveMatchImages = 1043,
  kCornersPerMegapixel = 1044,
  kAutoHarrisThresholds = 1045,
};

}  // namespace tessaly::ui
