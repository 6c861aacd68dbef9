/*
 * Chooses the track reader by the end of the path and returns every layout as one table.
 */
#include "files/TrackTableFile.h"

#include "files/VggTrackFiles.h"

namespace tessaly {

FileResult<TrackTable> ReadTrackTable(const std::string& path) {
  if (IsVggTrackFile(path)) return ReadVggTracks(path);
  // The length test keeps the subtraction from wrapping. Case counts: "A.TXT" is read as a table.
  const bool text = path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
  if (!text) return ReadTracksCsv(path);
  FileResult<TrackTable> result;
  FileResult<std::vector<ObservedTrack>> tracks = ReadTracksText(path);
  if (tracks.Ok()) {
    result.value = TableOfTracks(std::move(tracks.value));
  } else {
    result.error = std::move(tracks.error);
  }
  return result;
}

}  // namespace tessaly
