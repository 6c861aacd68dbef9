/*
 * Drops records whose motion disagrees with that of their nearest neighbours, first between views
 * 0 and 1, then between views 1 and 2. The second pass sees only the survivors of the first, so
 * neighbours are chosen afresh and the order of the passes matters.
 */
#pragma once
// The disparity-gradient filter as a plain quadratic scan: every record compared with every other in
// list order, the k nearest kept in a small array sorted by insertion. The shipped filter must keep the
// same records.

#include <vector>

#include "matching/DisparityGradient.h"
#include "matching/Match.h"

namespace tessaly::reference {

inline std::vector<Match> RemoveInconsistentMatches(std::vector<Match> records, int k, int c, float g) {
  if (k < 1) return records;
  static const int views[2][2] = {{0, 1}, {1, 2}};
  for (const auto& view : views) {
    const int u = view[0], v = view[1];
    const int n = static_cast<int>(records.size());
    // A record needs k others to be judged, so smaller sets pass through unchanged.
    if (n <= k) continue;
    // Removals are only marked here, so each record is judged against the full set of this pass.
    std::vector<bool> remove(static_cast<size_t>(n), false);
    std::vector<double> candidate(static_cast<size_t>(k));
    std::vector<int> slot(static_cast<size_t>(k));
    for (int i = 0; i < n; ++i) {
      // Distances are held in descending order, the farthest at index 0. The start value is also a
      // limit: neighbours at 1000000 or more never enter.
      std::fill(candidate.begin(), candidate.end(), 1000000.0);
      std::fill(slot.begin(), slot.end(), -1);  // unfilled
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const double dist = static_cast<double>(NeighborDistanceSq(records[static_cast<size_t>(i)],
                                                                   records[static_cast<size_t>(j)], u));
        if (!(dist < candidate[0])) continue;
        candidate[0] = dist;
        slot[0] = j;
        // Moves the newcomer up past larger distances: 3 entering 9, 4, 1 replaces the 9 and gives
        // 4, 3, 1.
        for (int m = 1; m < k; ++m) {
          if (dist < candidate[static_cast<size_t>(m)]) {
            candidate[static_cast<size_t>(m - 1)] = candidate[static_cast<size_t>(m)];
            slot[static_cast<size_t>(m - 1)] = slot[static_cast<size_t>(m)];
            candidate[static_cast<size_t>(m)] = dist;
            slot[static_cast<size_t>(m)] = j;
          }
        }
      }
      int consistent = 0;
      for (int m = 0; m < k; ++m) {
        const int j = slot[static_cast<size_t>(m)];
        if (j < 0) continue;
        // A gradient equal to g still counts as consistent.
        if (!(g < DisparityGradient(records[static_cast<size_t>(i)], records[static_cast<size_t>(j)], u, v))) {
          ++consistent;
        }
      }
      if (consistent < c) remove[static_cast<size_t>(i)] = true;
    }
    std::vector<Match> kept;
    for (int i = 0; i < n; ++i) {
      if (!remove[static_cast<size_t>(i)]) kept.push_back(records[static_cast<size_t>(i)]);
    }
    records.swap(kept);
  }
  return records;
}

}  // namespace tessaly::reference
