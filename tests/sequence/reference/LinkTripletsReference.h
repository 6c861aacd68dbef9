#pragma once
// Track linking done plainly: every match of a triplet compared with every match of the next one, the
// groups found by relaxing labels until nothing changes, each view of a group checked by comparing all
// its points. The shipped linking must give the same tracks in the same order and the same counts.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "matching/Match.h"
#include "sequence/Track.h"
#include "sequence/TripletLayout.h"

namespace tessaly::reference {

struct LinkOutcome {
  std::vector<ObservedTrack> tracks;
  int links = 0;
  int conflictingGroups = 0;
  int conflictingMatches = 0;
};

inline LinkOutcome LinkTriplets(const TripletLayout& layout, const std::vector<std::vector<Match>>& tripletMatches,
                                double tolerance) {
  struct Node {
    int triplet;
    Match match;
  };
  std::vector<Node> nodes;
  for (int t = 0; t < layout.TripletCount(); ++t) {
    // A record repeated in a triplet's list is the one match it repeats.
    const std::vector<Match>& matches = tripletMatches[static_cast<size_t>(t)];
    for (auto m = matches.begin(); m != matches.end(); ++m) {
      if (std::find(matches.begin(), m, *m) == m) nodes.push_back({t, *m});
    }
  }
  auto within = [tolerance](int x1, int y1, int x2, int y2) {
    return std::hypot(static_cast<double>(x1 - x2), static_cast<double>(y1 - y2)) <= tolerance;
  };
  LinkOutcome outcome;
  std::vector<std::pair<size_t, size_t>> links;
  for (size_t a = 0; a < nodes.size(); ++a) {
    for (size_t b = 0; b < nodes.size(); ++b) {
      if (layout.Successor(nodes[a].triplet) != nodes[b].triplet) continue;
      const Match &m = nodes[a].match, &n = nodes[b].match;
      if (m.x[1] == n.x[0] && m.y[1] == n.y[0] && within(m.x[2], m.y[2], n.x[1], n.y[1])) links.emplace_back(a, b);
    }
  }
  outcome.links = static_cast<int>(links.size());
  std::vector<size_t> label(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) label[i] = i;
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [a, b] : links) {
      const size_t low = std::min(label[a], label[b]);
      if (label[a] != low || label[b] != low) {
        label[a] = label[b] = low;
        changed = true;
      }
    }
  }
  for (size_t root = 0; root < nodes.size(); ++root) {
    std::vector<size_t> group;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (label[i] == root) group.push_back(i);
    }
    if (group.empty()) continue;
    ObservedTrack track;
    bool conflict = false;
    for (int view = 0; view < layout.viewCount; ++view) {
      std::vector<std::pair<int, int>> detected, transferred;
      for (const size_t i : group) {
        const auto views = layout.Views(nodes[i].triplet);
        for (int k = 0; k < 3; ++k) {
          if (views[static_cast<size_t>(k)] != view) continue;
          (k < 2 ? detected : transferred).emplace_back(nodes[i].match.x[k], nodes[i].match.y[k]);
        }
      }
      for (const auto& p : detected) conflict |= p != detected.front();
      if (detected.empty()) {
        for (const auto& p : transferred) conflict |= p != transferred.front();
      } else {
        for (const auto& p : transferred) conflict |= !within(p.first, p.second, detected.front().first, detected.front().second);
      }
      const std::vector<std::pair<int, int>>& kept = detected.empty() ? transferred : detected;
      if (!kept.empty()) track.push_back({view, static_cast<double>(kept.front().first), static_cast<double>(kept.front().second)});
    }
    if (conflict) {
      ++outcome.conflictingGroups;
      outcome.conflictingMatches += static_cast<int>(group.size());
    } else {
      outcome.tracks.push_back(track);
    }
  }
  return outcome;
}

}  // namespace tessaly::reference
