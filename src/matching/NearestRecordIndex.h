#pragma once
// Nearest neighbours among integer positions by exact squared distance, for the disparity-gradient
// filter. Records at the same position share one site; a k-d tree over the sites answers "the first
// count records in order of (squared distance, index), closer than the distance limit", searching
// outwards from the site's own leaf.

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaly {

class NearestRecordIndex {
 public:
  struct Neighbor {
    long long distanceSq;
    int index;
    bool operator<(const Neighbor& o) const {
      return distanceSq < o.distanceSq || (distanceSq == o.distanceSq && index < o.index);
    }
  };

  // positions[i] is the (x, y) of record i.
  explicit NearestRecordIndex(const std::vector<std::pair<int, int>>& positions);

  int SiteCount() const { return static_cast<int>(m_sites.size()); }
  // The records at site s, ascending.
  const int* SiteRecordsBegin(int s) const { return m_siteRecords.data() + m_sites[static_cast<size_t>(s)].begin; }
  const int* SiteRecordsEnd(int s) const { return m_siteRecords.data() + m_sites[static_cast<size_t>(s)].end; }

  // Replaces `out` by the first `count` records, in order of (squared distance, index), whose squared
  // distance from site s is below `limit` (the records of s itself included, at distance 0), ascending
  // in that order. Fewer if fewer are that close.
  void Nearest(int s, int count, long long limit, std::vector<Neighbor>& out) const;

 private:
  struct Site {
    int x, y;
    int begin, end;  // its records: m_siteRecords[begin .. end)
  };
  struct Node {
    int minX, maxX, minY, maxY;
    int begin, end;  // its sites: m_sites[begin .. end)
    int left = -1, right = -1, parent = -1;
  };
  int Build(int begin, int end, int parent);
  void Scan(int node, int qx, int qy, int count, long long limit, std::vector<Neighbor>& heap) const;
  void Visit(int node, int qx, int qy, int count, long long limit, std::vector<Neighbor>& heap) const;

  std::vector<Site> m_sites;  // in tree order: the sites of every node are contiguous
  std::vector<int> m_siteRecords;
  std::vector<int> m_leafOf;  // the leaf node of each site
  std::vector<Node> m_nodes;
};

}  // namespace tessaly
