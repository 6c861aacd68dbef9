#pragma once
// The point cloud of a sequence's tracks or of a run's matches, as 'tracks' (points.ply) and 'export
// --format ply' both write it, with one set of properties: x y z; red green blue (uchar, the colour of
// the image of the track's first view at that observation); track (its index among the tracks written,
// as in tracks.txt, or the match's line); views (how many views see it); error (the RMS reprojection
// error in pixels).

#include <array>
#include <string>
#include <vector>

#include "files/PointCloudFile.h"
#include "sequence/Track.h"

namespace tessaly {

struct TrackPoint {
  std::array<double, 3> position{};
  int track = 0;
  Observation first;  // the track's first observation: where its colour is taken
  int views = 0;
  double error = 0;
};

// The cloud of the points; each view's image (imagePaths, by view) is decoded once, for the points whose
// first observation lies in it. Throws InputError for an image that cannot be decoded.
PointCloud TrackPointCloud(const std::vector<TrackPoint>& points, const std::vector<std::string>& imagePaths);

}  // namespace tessaly
