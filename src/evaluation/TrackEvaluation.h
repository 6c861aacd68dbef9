#pragma once
// Scores of a set of tracks: how many, how long, how well each one's triangulated point reprojects into
// its views, and how many tracks of a reference set (such as published tracks) are found again.

#include <map>
#include <optional>
#include <vector>

#include "files/TrackFiles.h"
#include "sequence/Track.h"
#include "sequence/Triangulation.h"

namespace tessaly {

// The q-th percentile (0..100) by linear interpolation between the closest ranks (the median is the mean
// of the middle two for an even count); none for no values.
std::optional<double> Percentile(std::vector<double> values, double q);

struct TrackScores {
  int tracks = 0;
  std::map<int, int> byLength;      // views per track -> tracks
  int triangulated = 0;             // tracks of two or more views with a point
  std::vector<double> rms;          // of the triangulated tracks, in track order
  std::optional<double> rmsMedian, rms95, rmsMax;
};

// Triangulates every track of two or more views with TriangulateTrack; cameras[v] is the camera of view v.
TrackScores ScoreTracks(const std::vector<ObservedTrack>& tracks, const std::vector<ProjectionMatrix>& cameras);
// The same figures from per-track RMS values already computed (nothing for a track without a point).
TrackScores SummarizeTracks(const std::vector<ObservedTrack>& tracks, const std::vector<std::optional<double>>& rms);

struct ReferenceRecall {
  int reference = 0;  // reference tracks with two or more views (the others cannot be found)
  int found = 0;
};

// A reference track is found again when one track has, in at least two views that both see, a point
// within `tolerance` pixels of the reference's point. Only views below viewCount take part.
ReferenceRecall FindReferenceTracks(const std::vector<ObservedTrack>& tracks,
                                    const std::vector<ObservedTrack>& reference, int viewCount,
                                    double tolerance = 2.0);

// The tracks without their views from viewCount on; a track left with fewer than two views is dropped.
std::vector<ObservedTrack> RestrictToViews(const std::vector<ObservedTrack>& tracks, int viewCount);

// The tracks with `views` or more views.
int TracksWithAtLeast(const TrackScores& scores, int views);

// The figures of 'tessaly-cli eval-tracks' for a track file's table: its tracks restricted to the first
// `views` views scored with their cameras (cameras.size() >= views), and with a reference table, its
// tracks found again within `tolerance` pixels.
struct TrackTableScores {
  int views = 0;
  int tracksInFile = 0;
  TrackScores scores;
  int referenceInFile = 0;
  std::optional<ReferenceRecall> recall;  // with a reference
};
TrackTableScores ScoreTrackTable(const TrackTable& table, const std::vector<ProjectionMatrix>& cameras, int views,
                                 const TrackTable* reference, double tolerance);

}  // namespace tessaly
