#pragma once
// Point clouds as ASCII PLY files, readable by any point-cloud viewer: x, y, z and named per-point
// properties.

#include <array>
#include <string>
#include <vector>

namespace tessaly {

struct PointCloud {
  enum class Type { Double, Int, UChar };  // PLY's double, int and uchar (0 to 255)
  struct Property {
    std::string name;
    Type type = Type::Double;
    std::vector<double> values;   // one per point
  };
  std::vector<std::array<double, 3>> positions;
  std::vector<Property> properties;
};

// The PLY text of the cloud; every property must hold one value per point.
std::string FormatPointCloudPly(const PointCloud& cloud);
// Written through a temporary file beside the target; a failed write is reported and keeps the old file.
[[nodiscard]] bool WritePointCloudPly(const std::string& path, const PointCloud& cloud, std::string* error);

}  // namespace tessaly
