#include "files/PointCloudFile.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(PointCloudFile, HeaderNamesEveryPropertyAndEachPointIsOneLine) {
  PointCloud cloud;
  cloud.positions = {{1, 2.5, -3}, {0.125, 0, 1e-20}};
  cloud.properties = {{"views", PointCloud::Type::Int, {3, 5}}, {"error", PointCloud::Type::Double, {0.25, 1.5}}};
  EXPECT_EQ(FormatPointCloudPly(cloud),
            "ply\nformat ascii 1.0\ncomment written by tessaly\nelement vertex 2\n"
            "property double x\nproperty double y\nproperty double z\n"
            "property int views\nproperty double error\nend_header\n"
            "1 2.5 -3 3 0.25\n0.125 0 1e-20 5 1.5\n");
}

}  // namespace
}  // namespace tessaly
