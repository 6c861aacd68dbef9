/*
 * Turns the triangulated matches or tracks into a point cloud file, holding the lock on the output
 * folder from before the inputs are read until the result is returned.
 */
#include "pipeline/PlyExport.h"

#include <filesystem>

#include "files/FolderLock.h"
#include "files/PointCloudFile.h"
#include "pipeline/TrackPointCloud.h"
#include "pipeline/InputError.h"
#include "pipeline/OutputFolder.h"
#include "pipeline/RequestError.h"

namespace tessaly {

PlyExportResult ExportPly(const PlyExportRequest& request) {
  const FolderLock outputLock = LockOutputFolderOrThrow(request.out);
  const ExportInputs inputs = ReadExportInputs(request.source);
  if (inputs.cameras.empty()) {
    throw RequestError("{format} ply needs the cameras: the run was given F and T, so give {cameras}");
  }
  const std::vector<std::optional<TriangulatedPoint>> points = TriangulateAll(inputs);
  PlyExportResult result;
  result.what = inputs.what;
  std::vector<TrackPoint> kept;
  for (size_t t = 0; t < points.size(); ++t) {
    if (!points[t]) {
      ++result.failed;
      continue;
    }
    // t is the index among all input tracks, not among the kept points, so the numbers have gaps:
    // with three tracks and no point for the second, the cloud holds tracks 0 and 2 and failed is
    // 1. points and inputs.tracks must stay parallel for this.
    kept.push_back({{points[t]->X[0], points[t]->X[1], points[t]->X[2]}, static_cast<int>(t), inputs.tracks[t].front(),
                    static_cast<int>(inputs.tracks[t].size()), points[t]->rms});
  }
  const PointCloud cloud = TrackPointCloud(kept, inputs.imagePaths);
  std::string error;
  result.path = (std::filesystem::path(request.out) / "points.ply").string();
  if (!WritePointCloudPly(result.path, cloud, &error)) throw InputError(error);
  result.points = cloud.positions.size();
  return result;
}

}  // namespace tessaly
