#pragma once
// A finished run's matches or a sequence's tracks for COLMAP: OUT/database.db in COLMAP's schema
// (cameras, images, keypoints in COLMAP's pixel convention, matches and two-view geometries) and, when
// every camera is a pinhole K [R | t] without skew, OUT/sparse/ with the known poses as a text model,
// ready for 'colmap point_triangulator'.

#include <functional>
#include <string>
#include <vector>

#include "pipeline/ExportInputs.h"

namespace tessaly {

struct ColmapExportRequest {
  ExportSource source;
  std::string out;         // created if missing
  bool overwrite = false;  // replace the database and model of an earlier export in `out`
};

struct ColmapExportResult {
  std::string what;                  // "matches" or "tracks"
  size_t exported = 0;               // how many of them
  bool subpixel = false;             // positions between pixel centres were exported
  size_t images = 0, imagePairs = 0;  // rows of the database's images and two_view_geometries
  bool model = false;                // sparse/ was written: the cameras are metric
  std::string databasePath;          // out/database.db
  std::string modelPath;             // out/sparse (written only when `model`)
  std::string imageRoot;             // the folder the image names are relative to: COLMAP's --image_path
  std::vector<std::string> written;  // every file written, the database last
  // Why no model was written: "the run has no cameras: wrote the database alone; ...".
  std::vector<std::string> warnings;
};

// Locks `out` (one export at a time, from before the inputs are read to the last file), reads the
// inputs, refuses cameras that do not fit them (TriangulateAll), checks what it may replace
// (CheckColmapExportTargetsOrThrow) and writes the model's files, then the database, each put in place
// whole. Throws RequestError and InputError as ReadExportInputs does, and InputError for a folder it
// may not write into, two views of one image or an image name COLMAP cannot hold; nothing of an earlier
// export is touched then.
ColmapExportResult ExportColmap(const ColmapExportRequest& request);

}  // namespace tessaly
