#pragma once
// The tracks of the Oxford VGG multi-view data sets (Model House, Corridor, Merton College, ...) in their
// own layout: NAME.nview-corners holds one line per scene point with, for every view, the index of its
// corner in that view's corner file (counted from 0), or '*' where the view does not see it; beside it,
// NAME.000.corners, NAME.001.corners, ... hold one 'x y' line per corner of views 0, 1, ... (decimals,
// the centre of the top-left pixel at (0, 0)).

#include <string>

#include "files/FileResult.h"
#include "files/TrackFiles.h"

namespace tessaly {

// True for a path that names such a file (it ends in ".nview-corners").
bool IsVggTrackFile(const std::string& path);

// The tracks of NAME.nview-corners, the number of views from its first line. Every line must give every
// view an index or '*', and every index must name a corner of its view's file; the corner files of views
// that no track sees are not read. An error names the file and line.
FileResult<TrackTable> ReadVggTracks(const std::string& path);

}  // namespace tessaly
