#pragma once
// A finished run's matches or a sequence's tracks as a point cloud: OUT/points.ply, each match or track
// triangulated from all its views (x y z, the number of views, the RMS reprojection error in pixels).

#include <functional>
#include <string>
#include <vector>

#include "pipeline/ExportInputs.h"

namespace tessaly {

struct PlyExportRequest {
  ExportSource source;
  std::string out;  // created if missing
};

struct PlyExportResult {
  std::string what;          // "matches" or "tracks"
  std::string path;          // out/points.ply
  size_t points = 0;         // the points written
  size_t failed = 0;         // tracks without a finite point, left out
};

// Locks `out`, reads the inputs and writes the cloud, put in place whole. Throws RequestError when the
// source has no cameras (a run given F and T), else as ReadExportInputs and TriangulateAll do, and
// InputError when the file cannot be written.
PlyExportResult ExportPly(const PlyExportRequest& request);

}  // namespace tessaly
