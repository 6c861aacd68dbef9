/*
 * Builds the whole PLY text in memory, header first and then one line per point, and passes it to
 * the atomic writer in a single call. The header and the point lines both walk cloud.properties in
 * order, and that shared order is what ties a value to its declared name and type.
 */
#include "files/PointCloudFile.h"

#include <cmath>

#include "files/AtomicFile.h"
#include "files/DecimalText.h"

namespace tessaly {

namespace {

void AppendNumber(std::string& text, double value, bool integer) {
  // llround rounds halves away from zero, so 2.5 is written as 3 and -2.5 as -3.
  text += integer ? std::to_string(std::llround(value)) : ShortestDecimal(value);
}

const char* TypeName(PointCloud::Type type) {
  switch (type) {
    case PointCloud::Type::Int:
      return "int";
    case PointCloud::Type::UChar:
      return "uchar";
    case PointCloud::Type::Double:
      break;
  }
  return "double";
}

}  // namespace

std::string FormatPointCloudPly(const PointCloud& cloud) {
  std::string text = "ply\nformat ascii 1.0\ncomment written by tessaly\nelement vertex ";
  text += std::to_string(cloud.positions.size()) + "\n";
  text += "property double x\nproperty double y\nproperty double z\n";
  for (const PointCloud::Property& property : cloud.properties) {
    text += std::string("property ") + TypeName(property.type) + " " + property.name + "\n";
  }
  text += "end_header\n";
  for (size_t i = 0; i < cloud.positions.size(); ++i) {
    for (size_t c = 0; c < 3; ++c) {
      if (c > 0) text += ' ';
      AppendNumber(text, cloud.positions[i][c], false);
    }
    for (const PointCloud::Property& property : cloud.properties) {
      text += ' ';
      // at() throws std::out_of_range when a property has fewer values than there are points.
      AppendNumber(text, property.values.at(i), property.type != PointCloud::Type::Double);
    }
    text += '\n';
  }
  return text;
}

bool WritePointCloudPly(const std::string& path, const PointCloud& cloud, std::string* error) {
  return WriteFileAtomically(path, FormatPointCloudPly(cloud), error);
}

}  // namespace tessaly
