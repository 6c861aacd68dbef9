#include "files/TrackTableFile.h"

#include <algorithm>

#include "files/VggTrackFiles.h"

namespace tessaly {

FileResult<TrackTable> ReadTrackTable(const std::string& path) {
  if (IsVggTrackFile(path)) return ReadVggTracks(path);
  const bool text = path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
  if (!text) return ReadTracksCsv(path);
  FileResult<TrackTable> result;
  FileResult<std::vector<ObservedTrack>> tracks = ReadTracksText(path);
  if (!tracks.Ok()) {
    result.error = std::move(tracks.error);
    return result;
  }
  for (const ObservedTrack& track : tracks.value) {
    if (!track.empty()) result.value.viewCount = std::max(result.value.viewCount, track.back().view + 1);
  }
  result.value.tracks = std::move(tracks.value);
  return result;
}

}  // namespace tessaly
