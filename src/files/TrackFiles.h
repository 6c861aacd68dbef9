#pragma once
// Track files.
//
// tracks.txt: one track per line, its observations in view order as "view x y" triples separated by one
// blank ("0 412 37 1 418 40 2 425 44"); views count from 0 in sequence order; positions are written
// exactly (whole pixels as integers, others with three decimals).
//
// tracks.csv: the layout of the published VGG tracks: one line per track with "x y" for every view of
// the sequence, two decimals, -1.00 -1.00 where the view does not see the track, numbers separated by
// one blank. Reading takes any white space, and the number of views from the first line.

#include <string>
#include <vector>

#include "files/FileResult.h"
#include "sequence/Track.h"

namespace tessaly {

std::string FormatTracksText(const std::vector<ObservedTrack>& tracks);
[[nodiscard]] bool WriteTracksText(const std::string& path, const std::vector<ObservedTrack>& tracks, std::string* error);
// Every line must hold whole triples with views in strictly ascending order, 0 or more; an error names
// the line otherwise.
FileResult<std::vector<ObservedTrack>> ReadTracksText(const std::string& path);

std::string FormatTracksCsv(const std::vector<ObservedTrack>& tracks, int viewCount);
[[nodiscard]] bool WriteTracksCsv(const std::string& path, const std::vector<ObservedTrack>& tracks, int viewCount,
                                  std::string* error);

struct TrackTable {
  int viewCount = 0;
  std::vector<ObservedTrack> tracks;  // a view is unseen when both its numbers are negative
};
// Every line must hold the same even count of numbers; an error names the line otherwise.
FileResult<TrackTable> ReadTracksCsv(const std::string& path);
// Tracks as a table, its views one more than the highest view of any track.
TrackTable TableOfTracks(std::vector<ObservedTrack> tracks);

}  // namespace tessaly
