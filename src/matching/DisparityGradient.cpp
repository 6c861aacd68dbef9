// The disparity-gradient filter: a record stays if at least c of its k nearest neighbours change their
// disparity no faster than g times their separation; first for images 1 and 2, then, on the records
// left, for images 2 and 3.
//
// The neighbours are those of comparing every record with every other in list order and keeping the k
// nearest by strict comparison: the first k in order of (squared distance, list index) closer than
// 1000 pixels. A k-d tree over the distinct positions finds them; records at one position share a
// search. Only neighbours actually found are counted: a record with fewer than k records within reach
// counts just those.

#include <cstdint>
#include <utility>
#include <vector>

#include "matching/DisparityGradient.h"
#include "imaging/ParallelChunks.h"
#include "matching/Matches.h"
#include "matching/NearestRecordIndex.h"

namespace tessaly {

namespace {

// Flags (1) the records of `records` that fail the constraint for views (u, v).
std::vector<std::uint8_t> FindInconsistent(const std::vector<Match>& records, int u, int v, int k, int c,
                                           float threshold) {
  const int n = static_cast<int>(records.size());
  std::vector<std::pair<int, int>> positions(records.size());
  for (size_t i = 0; i < records.size(); ++i) positions[i] = {records[i].x[u], records[i].y[u]};
  const NearestRecordIndex index(positions);
  positions.clear();
  positions.shrink_to_fit();

  std::vector<std::uint8_t> flags(static_cast<size_t>(n), 0);
  const int sites = index.SiteCount();
  ParallelChunks(sites, ChunkCount(sites, 512), [&](int, int, int begin, int end) {
    std::vector<NearestRecordIndex::Neighbor> nearest;
    for (int s = begin; s < end; ++s) {
      // One more than k, so that each record of the site still has k after leaving itself out.
      index.Nearest(s, k + 1, kNeighborDistanceLimit, nearest);
      for (const int* i = index.SiteRecordsBegin(s); i != index.SiteRecordsEnd(s); ++i) {
        const Match& record = records[static_cast<size_t>(*i)];
        int taken = 0, consistent = 0;
        for (const auto& neighbor : nearest) {
          if (neighbor.index == *i) continue;
          if (taken++ == k) break;
          if (DisparityConsistent(record, records[static_cast<size_t>(neighbor.index)], u, v, threshold)) ++consistent;
        }
        flags[static_cast<size_t>(*i)] = consistent < c ? 1 : 0;
      }
    }
  });
  return flags;
}

}  // namespace

void Matches::RemoveInconsistentMatches(int neighbors, int consistentNeighbors, float threshold) {
  // Without a neighbour to look at there is nothing to judge a record by: the set stays as it is.
  if (neighbors < 1) return;
  static const int views[2][2] = {{0, 1}, {1, 2}};
  for (const auto& view : views) {
    if (Count() <= neighbors) continue;
    const std::vector<std::uint8_t> flags =
        FindInconsistent(m_records, view[0], view[1], neighbors, consistentNeighbors, threshold);
    RemoveFlagged(std::vector<bool>(flags.begin(), flags.end()));
  }
}

}  // namespace tessaly
