/*
 * Groups records by position into sites, arranges the sites in a k-d tree, and finds a site's
 * nearest records by climbing from its leaf. The constructor sorts and groups, and Build then
 * partitions the sites in place, so site numbers are positions in tree order and not input order.
 * Nearest scans the starting leaf and offers each sibling subtree on the way up to Visit, which
 * descends to leaves and hands them to Scan. All three share one max-heap in the caller's vector,
 * whose front is the worst record kept and so sets the pruning distance.
 */
#include "matching/NearestRecordIndex.h"

#include <algorithm>

namespace tessaly {

namespace {

constexpr int kLeafSites = 8;

// Squared distance from (qx, qy) to the box, or `limit` when it is at least that far.
long long BoxDistanceSq(int qx, int qy, int minX, int maxX, int minY, int maxY, long long limit) {
  // An offset stays 0 where the query lies within the box's span, so a query inside the box gets
  // distance 0.
  long long dx = 0, dy = 0;
  if (qx < minX) dx = static_cast<long long>(minX) - qx;
  else if (qx > maxX) dx = static_cast<long long>(qx) - maxX;
  if (qy < minY) dy = static_cast<long long>(minY) - qy;
  else if (qy > maxY) dy = static_cast<long long>(qy) - maxY;
  if (dx >= limit || dy >= limit) return limit;  // also keeps the squares below overflow
  const long long d = dx * dx + dy * dy;
  // With limit 50, offsets 3 and 4 give 25, while 6 and 8 give 100 and come back as 50; callers
  // treat a result equal to the limit as out of reach.
  return d < limit ? d : limit;
}

struct Placed {
  int x, y, index;
};

}  // namespace

NearestRecordIndex::NearestRecordIndex(const std::vector<std::pair<int, int>>& positions) {
  const size_t n = positions.size();
  std::vector<Placed> placed(n);
  for (size_t i = 0; i < n; ++i) placed[i] = Placed{positions[i].first, positions[i].second, static_cast<int>(i)};
  // The index breaks ties so that each site's records end up ascending, which the early exit in
  // Scan relies on.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.index < b.index)));
  });
  m_siteRecords.resize(n);
  // Positions (5,5), (2,3), (5,5) sort to records 1, 0, 2 and give two sites with the ranges [0,1)
  // and [1,3).
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    while (end < n && placed[end].x == placed[k].x && placed[end].y == placed[k].y) ++end;
    for (size_t r = k; r < end; ++r) m_siteRecords[r] = placed[r].index;
    m_sites.push_back(Site{placed[k].x, placed[k].y, static_cast<int>(k), static_cast<int>(end)});
    k = end;
  }
  // Build reads the first site of its range, so it must not run on an empty one; Nearest then sees
  // no nodes and returns nothing.
  if (m_sites.empty()) return;
  m_leafOf.resize(m_sites.size());
  // A split range has at least 9 sites and each half at least 4, so the node count stays below
  // half the site count and fits this reservation.
  m_nodes.reserve(4 * m_sites.size() / kLeafSites + 4);
  Build(0, static_cast<int>(m_sites.size()), -1);
}

// Adds the subtree over sites [begin, end) and returns its node id. The node is stored before its
// children, so the root is node 0.
int NearestRecordIndex::Build(int begin, int end, int parent) {
  Node node;
  node.minX = node.maxX = m_sites[static_cast<size_t>(begin)].x;
  node.minY = node.maxY = m_sites[static_cast<size_t>(begin)].y;
  for (int k = begin; k < end; ++k) {
    const Site& site = m_sites[static_cast<size_t>(k)];
    node.minX = std::min(node.minX, site.x);
    node.maxX = std::max(node.maxX, site.x);
    node.minY = std::min(node.minY, site.y);
    node.maxY = std::max(node.maxY, site.y);
  }
  node.begin = begin;
  node.end = end;
  node.parent = parent;
  const int id = static_cast<int>(m_nodes.size());
  m_nodes.push_back(node);
  if (end - begin <= kLeafSites) {
    // No later partition touches a leaf's range, so site positions are final here and can be
    // mapped to the leaf.
    for (int k = begin; k < end; ++k) m_leafOf[static_cast<size_t>(k)] = id;
    return id;
  }
  // The wider side of the box is split; the widening keeps the difference of two far-apart ints
  // from overflowing.
  const bool splitX = static_cast<long long>(node.maxX) - node.minX >= static_cast<long long>(node.maxY) - node.minY;
  const int mid = begin + (end - begin) / 2;
  // Only this range is reordered, so the ancestors' ranges keep their sites. Splitting by count
  // halves the range even when many coordinates are equal. Sites carry their record ranges along,
  // so m_siteRecords needs no change.
  std::nth_element(m_sites.begin() + begin, m_sites.begin() + mid, m_sites.begin() + end,
                   [splitX](const Site& a, const Site& b) { return splitX ? a.x < b.x : a.y < b.y; });
  const int left = Build(begin, mid, id);
  const int right = Build(mid, end, id);
  // The node is reached by index again because the recursive calls have appended to m_nodes.
  m_nodes[static_cast<size_t>(id)].left = left;
  m_nodes[static_cast<size_t>(id)].right = right;
  return id;
}

void NearestRecordIndex::Scan(int nodeId, int qx, int qy, int count, long long limit,
                              std::vector<Neighbor>& heap) const {
  const Node& node = m_nodes[static_cast<size_t>(nodeId)];
  for (int k = node.begin; k < node.end; ++k) {
    const Site& site = m_sites[static_cast<size_t>(k)];
    const long long d = BoxDistanceSq(qx, qy, site.x, site.x, site.y, site.y, limit);
    if (d >= limit) continue;
    const bool full = static_cast<int>(heap.size()) >= count;
    // An equal distance is let through, since a lower index can still displace the worst record.
    if (full && d > heap.front().distanceSq) continue;
    for (int r = site.begin; r < site.end; ++r) {
      const Neighbor candidate{d, m_siteRecords[static_cast<size_t>(r)]};
      if (static_cast<int>(heap.size()) < count) {
        heap.push_back(candidate);
        std::push_heap(heap.begin(), heap.end());
      } else if (candidate < heap.front()) {
        // pop_heap moves the worst record to the back, where the candidate overwrites it.
        std::pop_heap(heap.begin(), heap.end());
        heap.back() = candidate;
        std::push_heap(heap.begin(), heap.end());
      } else {
        break;  // the site's later records have the same distance and higher indices
      }
    }
  }
}

void NearestRecordIndex::Visit(int nodeId, int qx, int qy, int count, long long limit,
                               std::vector<Neighbor>& heap) const {
  const Node& node = m_nodes[static_cast<size_t>(nodeId)];
  if (node.left < 0) {
    Scan(nodeId, qx, qy, count, limit, heap);
    return;
  }
  // A record at the same distance as the worst kept one may still displace it by a lower index, so a
  // box at exactly that distance is still visited.
  auto bound = [&]() { return static_cast<int>(heap.size()) < count ? limit - 1 : heap.front().distanceSq; };
  const Node& left = m_nodes[static_cast<size_t>(node.left)];
  const Node& right = m_nodes[static_cast<size_t>(node.right)];
  const long long dl = BoxDistanceSq(qx, qy, left.minX, left.maxX, left.minY, left.maxY, limit);
  const long long dr = BoxDistanceSq(qx, qy, right.minX, right.maxX, right.minY, right.maxY, limit);
  const int nearId = dl <= dr ? node.left : node.right, farId = dl <= dr ? node.right : node.left;
  const long long nearD = std::min(dl, dr), farD = std::max(dl, dr);
  // The nearer child goes first to tighten the bound, which is computed again before the farther
  // child is tested.
  if (nearD < limit && nearD <= bound()) Visit(nearId, qx, qy, count, limit, heap);
  if (farD < limit && farD <= bound()) Visit(farId, qx, qy, count, limit, heap);
}

// s must be a site number below SiteCount().
void NearestRecordIndex::Nearest(int s, int count, long long limit, std::vector<Neighbor>& out) const {
  out.clear();
  if (count <= 0 || limit <= 0 || m_nodes.empty()) return;
  const Site& site = m_sites[static_cast<size_t>(s)];
  // The site's own leaf first, then, going up, the other half under each ancestor: together they are
  // all the sites, and each half is skipped only when its box is farther than the worst kept record.
  int node = m_leafOf[static_cast<size_t>(s)];
  Scan(node, site.x, site.y, count, limit, out);
  for (int parent = m_nodes[static_cast<size_t>(node)].parent; parent >= 0;
       node = parent, parent = m_nodes[static_cast<size_t>(node)].parent) {
    const Node& up = m_nodes[static_cast<size_t>(parent)];
    const int sibling = up.left == node ? up.right : up.left;
    const Node& other = m_nodes[static_cast<size_t>(sibling)];
    const long long d = BoxDistanceSq(site.x, site.y, other.minX, other.maxX, other.minY, other.maxY, limit);
    // Until count records are held, anything below the limit is accepted, hence limit - 1 with the
    // inclusive test below.
    const long long bound = static_cast<int>(out.size()) < count ? limit - 1 : out.front().distanceSq;
    if (d < limit && d <= bound) Visit(sibling, site.x, site.y, count, limit, out);
  }
  // Turns the heap into ascending order; until here out is only heap-ordered.
  std::sort_heap(out.begin(), out.end());
}

}  // namespace tessaly
