#pragma once
// The posed images of a COLMAP sparse model as this tool's camera matrices and a sequence list, so that
// 'tracks' and 'run' can work on photographs that COLMAP has reconstructed.

#include <string>
#include <vector>

namespace tessaly {

struct ColmapImportRequest {
  std::string model;       // the folder of the sparse model (cameras and images, .bin or .txt)
  std::string images;      // the folder of the model's images (COLMAP's --image_path)
  std::string out;         // created if missing
  bool overwrite = false;  // replace the list and cameras of an earlier import in `out`
};

struct ColmapImportResult {
  size_t images = 0;                 // registered images, each with a camera file
  size_t cameras = 0;                // cameras of the model
  bool binary = false;               // the model was read from its .bin files
  std::string listPath;              // out/sequence.txt
  std::vector<std::string> written;  // every file written, the list last
  // Images of the model not found in `images` (the list names them all the same).
  std::vector<std::string> warnings;
};

// Writes out/cameras/NAME.P per registered image (NAME its name with the folders joined by '_', made
// unique) in this tool's pixel convention, then out/sequence.txt, 'IMAGE cameras/NAME.P' per image in
// the order of the names, IMAGE the absolute path in `images`. Everything is checked before anything is
// written, and an earlier list is removed first, so that a folder holding one holds a whole import.
// Throws InputError for a model that cannot be read or has no camera matrix (lens distortion), an
// image path a list cannot hold, or a list there already without `overwrite`.
ColmapImportResult ImportColmap(const ColmapImportRequest& request);

}  // namespace tessaly
