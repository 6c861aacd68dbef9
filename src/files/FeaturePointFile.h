#pragma once
// The feature point file (.corners): one "x y" line per point, in list order.

#include <string>

#include "workspace/FeaturePoint.h"

namespace tessaly {

std::string FormatFeaturePoints(const FeaturePointList& points);
[[nodiscard]] bool WriteFeaturePointFile(const std::string& path, const FeaturePointList& points,
                                         std::string* error);

}  // namespace tessaly
