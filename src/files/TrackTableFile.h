#pragma once
// A track file of any layout this tool reads, told by its name: NAME.nview-corners (the VGG data sets,
// see VggTrackFiles.h), *.txt (tracks.txt) or else the table of tracks.csv (see TrackFiles.h).

#include <string>

#include "files/FileResult.h"
#include "files/TrackFiles.h"

namespace tessaly {

// The tracks and the number of views: a table's columns, for tracks.txt one more than its highest view.
FileResult<TrackTable> ReadTrackTable(const std::string& path);

}  // namespace tessaly
