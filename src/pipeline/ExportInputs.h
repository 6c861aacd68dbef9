#pragma once
// What an export reads: a finished run's matches (each a track through views 0, 1 and 2) or a finished
// tracks job's tracks, with the images and cameras of their views, checked against each other before
// anything is written.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sequence/GeometryTypes.h"
#include "sequence/Track.h"
#include "sequence/Triangulation.h"

namespace tessaly {

// Where the export comes from. A folder holding tracks.txt is a tracks job's, any other a run's.
struct ExportSource {
  std::string folder;
  // A run's three images and cameras in place of those its report names (empty: the report's).
  std::vector<std::string> images;
  std::vector<std::string> cameras;
  // The sequence list a tracks folder was made from (empty: the one its report names).
  std::string list;
};

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The views with their images and cameras, and the scene points as tracks over the views.
struct ExportInputs {
  std::string folder;
  std::string what;                       // "matches" or "tracks", for messages
  bool subpixel = false;                  // some position lies between pixel centres
  std::vector<std::string> imagePaths;    // one per view
  std::vector<ImageSize> sizes;
  std::vector<ProjectionMatrix> cameras;  // one per view, or none (a run given F and T)
  std::string fundamentalPath;            // the .FM of a run given F and T, or empty
  std::vector<ObservedTrack> tracks;
};

// Reads the folder, the sizes of its views' images (from their headers, without decoding a pixel) and
// their cameras. Throws RequestError for settings that do not go with the folder's
// kind or a view that cannot be named, InputError for a file that cannot be read or a point that lies
// outside its image (then the images belong to another run).
ExportInputs ReadExportInputs(const ExportSource& source);

// The triangulated point of every track, in track order (nothing where it cannot be triangulated or
// lies at infinity). Needs the cameras. Throws InputError when the cameras plainly belong to other
// images: the median RMS reprojection error is above 2 px.
std::vector<std::optional<TriangulatedPoint>> TriangulateAll(const ExportInputs& inputs);

}  // namespace tessaly
