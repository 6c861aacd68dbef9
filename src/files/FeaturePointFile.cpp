#include "files/FeaturePointFile.h"

#include "files/AtomicFile.h"

namespace tessaly {

std::string FormatFeaturePoints(const FeaturePointList& points) {
  std::string text;
  text.reserve(static_cast<size_t>(points.Count()) * 10);
  for (const FeaturePoint& p : points) {
    text += std::to_string(p.x);
    text += ' ';
    text += std::to_string(p.y);
    text += '\n';
  }
  return text;
}

bool WriteFeaturePointFile(const std::string& path, const FeaturePointList& points, std::string* error) {
  return WriteFileAtomically(path, FormatFeaturePoints(points), error);
}

}  // namespace tessaly
