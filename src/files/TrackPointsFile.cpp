/*
 * Writes triangulated track points as an ASCII PLY file, the header first and then one line per
 * point.
 */
#include "files/TrackPointsFile.h"

#include <cstdio>

#include "files/AtomicFile.h"

namespace tessaly {

std::string FormatTrackPointsPly(const std::vector<TrackPoint>& points) {
  std::string text =
      "ply\n"
      "format ascii 1.0\n"
      "comment tracks triangulated from all their views; rms = reprojection error in pixels\n"
      "element vertex " + std::to_string(points.size()) + "\n"
      "property double x\n"
      "property double y\n"
      "property double z\n"
      "property int track\n"
      "property int track_length\n"
      "property double rms\n"
      "end_header\n";
  char line[160];
  for (const TrackPoint& p : points) {
    // The values must keep the order of the properties in the header. The longest line, with 16
    // characters per coordinate, stays under 100 characters and so fits the buffer.
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g %d %d %.6g\n", p.x, p.y, p.z, p.track, p.trackLength, p.rms);
    text += line;
  }
  return text;
}

bool WriteTrackPointsPly(const std::string& path, const std::vector<TrackPoint>& points, std::string* error) {
  return WriteFileAtomically(path, FormatTrackPointsPly(points), error);
}

}  // namespace tessaly
