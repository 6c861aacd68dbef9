#include "pipeline/TrackPointCloud.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <opencv2/core.hpp>

#include "imaging/ImageCodecs.h"
#include "imaging/ImageFileHeader.h"
#include "pipeline/InputError.h"

namespace tessaly {

namespace {

// The image as the file stores it, in colour (a gray file gives equal channels).
cv::Mat ReadColourOrThrow(const std::string& path) {
  std::string error;
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(path, &error);
  if (!header) throw InputError(error);
  cv::Mat colour = ReadColourImage(path, header->format, header->cutShort);
  if (colour.empty()) throw InputError(path + ": the image cannot be decoded for the colours of its points");
  return colour;
}

}  // namespace

PointCloud TrackPointCloud(const std::vector<TrackPoint>& points, const std::vector<std::string>& imagePaths) {
  PointCloud cloud;
  using Type = PointCloud::Type;
  cloud.properties = {{"red", Type::UChar, {}},  {"green", Type::UChar, {}}, {"blue", Type::UChar, {}},
                      {"track", Type::Int, {}},  {"views", Type::Int, {}},   {"error", Type::Double, {}}};
  for (auto& property : cloud.properties) property.values.resize(points.size());
  cloud.positions.resize(points.size());
  // The points of each view, so that every image is decoded once and only while it is needed.
  std::map<int, std::vector<size_t>> byView;
  for (size_t i = 0; i < points.size(); ++i) {
    const TrackPoint& point = points[i];
    cloud.positions[i] = point.position;
    cloud.properties[3].values[i] = point.track;
    cloud.properties[4].values[i] = point.views;
    cloud.properties[5].values[i] = point.error;
    byView[point.first.view].push_back(i);
  }
  for (const auto& [view, indices] : byView) {
    const cv::Mat image = ReadColourOrThrow(imagePaths.at(static_cast<size_t>(view)));
    for (const size_t i : indices) {
      // The pixel whose centre is nearest, kept on the image.
      const int x = std::clamp(static_cast<int>(std::lround(points[i].first.x)), 0, image.cols - 1);
      const int y = std::clamp(static_cast<int>(std::lround(points[i].first.y)), 0, image.rows - 1);
      const cv::Vec3b bgr = image.at<cv::Vec3b>(y, x);
      cloud.properties[0].values[i] = bgr[2];
      cloud.properties[1].values[i] = bgr[1];
      cloud.properties[2].values[i] = bgr[0];
    }
  }
  return cloud;
}

}  // namespace tessaly
