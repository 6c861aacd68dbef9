#pragma once
// Joining the three-view matches of consecutive triplets into tracks.
//
// A match of triplet t (views t, t+1, t+2) and a match of triplet t+1 (views t+1, t+2, t+3) belong to
// the same scene point when
//   - their view t+1 points are the same pixel (image 2 of the first, image 1 of the second: both
//     detected points of view t+1), and
//   - their view t+2 points lie within `tolerance` pixels (Euclidean) of each other: image 3 of the
//     first match is a transferred (and at most refined) position, image 2 of the second a detected
//     point, so the two need not coincide.
// A record repeated in one triplet's list is linked once, as its first occurrence.
// Joined matches form a track over the union of their views. Where a view has a detected point, the
// track keeps it; a transferred point is kept only in a view where no joined match detected one (the
// last view of a track).
//
// Conflicts: a group of joined matches that would give one view two different detected points, two
// different transferred points and no detected one, or a transferred point farther than the tolerance
// from the detected one, is dropped whole and counted. With the correlation matcher this is rare (its
// matches use every point of images 1 and 2 at most once, so a match has at most one partner per side);
// it comes from the epipolar-gradient matcher, which may give several image-1 points the same image-2
// point, and from a closed sequence whose track comes round to its first view at another point.
//
// The work is linear in the number of matches: points are interned per view by their pixel position
// (a hash on the integer coordinates), partners are found through the shared view t+1 point's index,
// and the groups through a union-find.

#include <vector>

#include "imaging/FeaturePoint.h"
#include "matching/Match.h"
#include "refine/SubpixelMatch.h"
#include "sequence/Track.h"
#include "sequence/TripletLayout.h"

namespace tessaly {

struct LinkedTracks {
  TripletLayout layout;
  // Per view, the distinct pixels the matches use there; TrackElement::point indexes these.
  std::vector<std::vector<FeaturePoint>> viewPoints;
  std::vector<Track> tracks;       // ordered by their first match (triplet, then position in its list)
  int matches = 0;                 // matches of all triplets
  int links = 0;                   // pairs of matches joined
  int conflictingGroups = 0;       // groups dropped for a conflict
  int conflictingMatches = 0;      // matches in those groups
};

// tripletMatches[t] holds the matches of triplet t of the layout (images 1, 2, 3 = its views in order);
// there must be layout.TripletCount() lists. Tracks hold three or more views.
LinkedTracks LinkTriplets(const TripletLayout& layout, const std::vector<std::vector<Match>>& tripletMatches,
                          double tolerance);

// The positions of a linked track's points.
ObservedTrack Observe(const LinkedTracks& linked, const Track& track);
// The same at sub-pixel, as one scene point followed along the track's matches. refined[t] holds the
// refined matches of triplet t in the order of its match list. Each refined match follows the sub-pixel
// peak of its own image-1 feature, and consecutive matches start from different features (views t and
// t+1), which need not show quite the same scene point. So the track is the scene point of its middle
// match (the earlier of two): from there each later match carries the track's offset from its own
// image-1 point on to its image 2 (the next match's first view; the last match to its image 3 as well),
// and each earlier match its offset from its own image-2 point back to its image 1.
ObservedTrack ObserveRefined(const LinkedTracks& linked, const Track& track,
                             const std::vector<std::vector<SubpixelMatch>>& refined);

}  // namespace tessaly
