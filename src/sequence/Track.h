#pragma once
// A track: one scene point followed through the views of a sequence that see it. Kept as plain values
// with no behaviour: while linking, a track refers to points by their index in a view's point table,
// so that joining matches is integer work; outside, it carries the observed positions themselves.

#include <vector>

namespace tessaly {

// One view's share of a track: the view's place in the sequence (0 = first) and the index of the point
// in that view's point table.
struct TrackElement {
  int view = 0;
  int point = 0;
};

// A match a track was joined from: its triplet and its index in that triplet's match list.
struct TrackMatch {
  int triplet = 0;
  int match = 0;
};

// Elements in ascending view order, at most one per view; the matches along the sequence, one per
// triplet, each in the triplet after the one before (where the track was linked).
struct Track {
  std::vector<TrackElement> elements;
  std::vector<TrackMatch> matches;
};

// A track's point in one view, in pixels (x = column, y = row, 0 at the top-left pixel).
struct Observation {
  int view = 0;
  double x = 0;
  double y = 0;
};

// Observations in ascending view order, at most one per view.
using ObservedTrack = std::vector<Observation>;

}  // namespace tessaly
