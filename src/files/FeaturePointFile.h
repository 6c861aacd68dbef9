#pragma once
// The feature point file (.corners): one "x y" line per point, in list order.

#include <string>

#include "files/FileResult.h"
#include "workspace/FeaturePoint.h"

namespace tessaly {

std::string FormatFeaturePoints(const FeaturePointList& points);
[[nodiscard]] bool WriteFeaturePointFile(const std::string& path, const FeaturePointList& points,
                                         std::string* error);

}  // namespace tessaly

namespace tessaly {

struct FeaturePointFileContents {
  FeaturePointList points;  // the pairs inside the bounds, truncated toward zero, in file order
  int pairsRead = 0;        // every complete pair, kept or not
  // Set when reading stopped before the end of the file: the line and what was wrong there.
  std::string stoppedEarly;
};

// Keeps a pair only if r <= x < width - r and r <= y < height - r, compared on the numbers as read.
// error is set only when the file cannot be opened.
FileResult<FeaturePointFileContents> ReadFeaturePointFile(const std::string& path, int width, int height,
                                                          int windowRadius);

}  // namespace tessaly
