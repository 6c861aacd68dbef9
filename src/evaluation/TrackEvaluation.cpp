/*
 * Scores multi-view tracks in two ways: by the reprojection error of their triangulated points,
 * and by how many reference tracks they find again. ScoreTrackTable cuts the tracks to the wanted
 * views, has ScoreTracks triangulate and summarise them, and, given a reference, has
 * FindReferenceTracks search them through a grid of image cells. Track and error are matched by
 * their index throughout.
 */
#include "evaluation/TrackEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace tessaly {

std::optional<double> Percentile(std::vector<double> values, double q) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // Interpolates between neighbours of the sorted copy. For 1, 2, 4, 10 and q = 50 the position is
  // 1.5, so the result is 2 + 0.5 * (4 - 2) = 3.
  const double position = std::clamp(q, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(std::floor(position));
  // At q = 100 there is no value above the last, so the last is used for both.
  const size_t above = std::min(below + 1, values.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return values[below] + fraction * (values[above] - values[below]);
}

TrackScores SummarizeTracks(const std::vector<ObservedTrack>& tracks, const std::vector<std::optional<double>>& rms) {
  TrackScores scores;
  scores.tracks = static_cast<int>(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    ++scores.byLength[static_cast<int>(tracks[i].size())];
    // A track without an error counts in the lengths but not as triangulated. The list of errors
    // may be shorter than the tracks.
    if (i < rms.size() && rms[i]) scores.rms.push_back(*rms[i]);
  }
  scores.triangulated = static_cast<int>(scores.rms.size());
  scores.rmsMedian = Percentile(scores.rms, 50);
  scores.rms95 = Percentile(scores.rms, 95);
  scores.rmsMax = Percentile(scores.rms, 100);
  return scores;
}

TrackScores ScoreTracks(const std::vector<ObservedTrack>& tracks, const std::vector<ProjectionMatrix>& cameras) {
  std::vector<std::optional<double>> rms(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    // Skipped tracks keep an empty entry, so that rms[i] still belongs to tracks[i].
    if (tracks[i].size() < 2) continue;
    if (const std::optional<TriangulatedPoint> point = TriangulateTrack(tracks[i], cameras)) rms[i] = point->rms;
  }
  return SummarizeTracks(tracks, rms);
}

ReferenceRecall FindReferenceTracks(const std::vector<ObservedTrack>& tracks,
                                    const std::vector<ObservedTrack>& reference, int viewCount, double tolerance) {
  // Per view, the tracks' points in square cells of the tolerance's size: a point within the tolerance
  // lies in the same cell or one of the eight around it.
  const double cell = std::max(tolerance, 1e-9);
  auto cellOf = [cell](double value) { return static_cast<std::int64_t>(std::floor(value / cell)); };
  // Packs the view above two cell numbers of 24 bits each. Cell numbers wrap at that width, so
  // distant points can share a key; the search below therefore checks view and distance again.
  auto key = [](int view, std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(view) << 48) ^ (static_cast<std::uint64_t>(cx & 0xffffff) << 24) ^
           static_cast<std::uint64_t>(cy & 0xffffff);
  };
  // Holds pointers into tracks, which must stay unchanged while the grid is in use.
  std::unordered_multimap<std::uint64_t, std::pair<int, const Observation*>> grid;
  for (size_t t = 0; t < tracks.size(); ++t) {
    for (const Observation& o : tracks[t]) {
      if (o.view < viewCount) grid.emplace(key(o.view, cellOf(o.x), cellOf(o.y)), std::make_pair(static_cast<int>(t), &o));
    }
  }
  ReferenceRecall recall;
  std::unordered_map<int, int> hits;  // track -> views within the tolerance
  for (const ObservedTrack& r : reference) {
    int views = 0;
    for (const Observation& o : r) views += o.view < viewCount;
    // A reference track with fewer than two points in the views could not be found, so it is left
    // out of the total as well.
    if (views < 2) continue;
    ++recall.reference;
    hits.clear();
    bool found = false;
    for (const Observation& o : r) {
      // Once the track is found, its remaining points are passed over.
      if (o.view >= viewCount || found) continue;
      std::vector<int> seen;  // a track counts once per view
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const auto range = grid.equal_range(key(o.view, cellOf(o.x) + dx, cellOf(o.y) + dy));
          for (auto it = range.first; it != range.second; ++it) {
            const Observation& p = *it->second.second;
            // Neighbouring cells also hold points too far away: with tolerance 2, positions 0.1
            // and 3.9 lie in adjacent cells but 3.8 apart.
            if (p.view != o.view || std::hypot(p.x - o.x, p.y - o.y) > tolerance) continue;
            if (std::find(seen.begin(), seen.end(), it->second.first) != seen.end()) continue;
            seen.push_back(it->second.first);
            // Two hits must fall on the same track; two tracks with one hit each do not find the
            // reference.
            if (++hits[it->second.first] >= 2) found = true;
          }
        }
      }
    }
    recall.found += found;
  }
  return recall;
}

std::vector<ObservedTrack> RestrictToViews(const std::vector<ObservedTrack>& tracks, int viewCount) {
  std::vector<ObservedTrack> kept;
  for (const ObservedTrack& track : tracks) {
    ObservedTrack part;
    for (const Observation& o : track) {
      if (o.view < viewCount) part.push_back(o);
    }
    // A track left with a single point cannot be triangulated and is dropped, so the result can be
    // shorter than the input and its indices differ.
    if (part.size() >= 2) kept.push_back(std::move(part));
  }
  return kept;
}

int TracksWithAtLeast(const TrackScores& scores, int views) {
  int count = 0;
  // Lengths of 2, 3 and 5 with 5, 4 and 1 tracks give 4 + 1 = 5 for views = 3.
  for (const auto& [length, tracks] : scores.byLength) count += length >= views ? tracks : 0;
  return count;
}

TrackTableScores ScoreTrackTable(const TrackTable& table, const std::vector<ProjectionMatrix>& cameras, int views,
                                 const TrackTable* reference, double tolerance) {
  TrackTableScores result;
  result.views = views;
  result.tracksInFile = static_cast<int>(table.tracks.size());
  // The tracks are scored in place where they already keep to the views and every one has two or
  // more: a copy of a large file's tracks would double what the scoring holds.
  const bool asTheyAre = views >= table.viewCount && std::all_of(table.tracks.begin(), table.tracks.end(),
                                                                 [](const ObservedTrack& t) { return t.size() >= 2; });
  std::vector<ObservedTrack> restricted;
  if (!asTheyAre) restricted = RestrictToViews(table.tracks, views);
  // Refers to one of two existing vectors without copying; restricted is declared outside the
  // branch so that it lives as long as this reference.
  const std::vector<ObservedTrack>& tracks = asTheyAre ? table.tracks : restricted;
  result.scores = ScoreTracks(tracks, cameras);
  if (reference) {
    result.referenceInFile = static_cast<int>(reference->tracks.size());
    // The reference goes in uncut, since FindReferenceTracks skips points outside the views
    // itself; referenceInFile can thus exceed the number counted in the recall.
    result.recall = FindReferenceTracks(tracks, reference->tracks, views, tolerance);
  }
  return result;
}

}  // namespace tessaly
