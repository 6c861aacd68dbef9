#pragma once
// The feature point file (.corners): one "x y" line per point, in list order.

#include <string>

#include "files/FileResult.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

// "x y\n" for every point, nothing for an empty list.
std::string FormatFeaturePoints(const FeaturePointList& points);
// Written through a temporary file beside the target; a failed write is reported and keeps the old file.
[[nodiscard]] bool WriteFeaturePointFile(const std::string& path, const FeaturePointList& points,
                                         std::string* error);

constexpr long long kFeaturePointPairsAlways = 1 << 20;

struct FeaturePointFileContents {
  FeaturePointList points;  // the pairs inside the bounds, truncated toward zero, in file order
  int pairsRead = 0;        // every complete pair, kept or not
  int duplicatesDropped = 0;  // pairs inside the bounds at a position already read, not kept again
  // Set when reading stopped before the end of the file: a message naming the file, the line and what
  // was wrong there.
  std::string stoppedEarly;
};

// Reads pairs of numbers (stream notation, any white space) up to the end of the file or the first pair
// that cannot be read (a token that is not a number, a number too large for a double, a lone last number).
// Keeps a pair only if r <= x < width - r and r <= y < height - r, compared on the numbers as read, and
// stores it truncated toward zero; a position already kept is dropped and counted. Reading stops (with
// stoppedEarly) after as many pairs as the image has pixels (at least kFeaturePointPairsAlways).
// error is set only when the file cannot be opened or read.
FileResult<FeaturePointFileContents> ReadFeaturePointFile(const std::string& path, int width, int height,
                                                          int windowRadius);

}  // namespace tessaly
