#pragma once
// points.ply: the triangulated points of tracks as an ASCII PLY point cloud. Each vertex holds x, y, z
// (double), the index of its track in tracks.txt (int track, from 0), the track's number of views
// (int track_length) and its RMS reprojection error in pixels (double rms).

#include <string>
#include <vector>

namespace tessaly {

struct TrackPoint {
  double x = 0, y = 0, z = 0;
  int track = 0;
  int trackLength = 0;
  double rms = 0;
};

std::string FormatTrackPointsPly(const std::vector<TrackPoint>& points);
[[nodiscard]] bool WriteTrackPointsPly(const std::string& path, const std::vector<TrackPoint>& points, std::string* error);

}  // namespace tessaly
