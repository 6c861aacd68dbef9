#include "matching/NearestRecordIndex.h"

#include <algorithm>
#include <numeric>

namespace tessaly {

namespace {

constexpr int kLeafSites = 8;

// Squared distance from (qx, qy) to the box, or `limit` when it is at least that far.
long long BoxDistanceSq(int qx, int qy, int minX, int maxX, int minY, int maxY, long long limit) {
  long long dx = 0, dy = 0;
  if (qx < minX) dx = static_cast<long long>(minX) - qx;
  else if (qx > maxX) dx = static_cast<long long>(qx) - maxX;
  if (qy < minY) dy = static_cast<long long>(minY) - qy;
  else if (qy > maxY) dy = static_cast<long long>(qy) - maxY;
  if (dx >= limit || dy >= limit) return limit;  // also keeps the squares below overflow
  const long long d = dx * dx + dy * dy;
  return d < limit ? d : limit;
}

}  // namespace

NearestRecordIndex::NearestRecordIndex(const std::vector<std::pair<int, int>>& positions) {
  const int n = static_cast<int>(positions.size());
  std::vector<int> byPosition(static_cast<size_t>(n));
  std::iota(byPosition.begin(), byPosition.end(), 0);
  std::sort(byPosition.begin(), byPosition.end(), [&](int a, int b) {
    return positions[static_cast<size_t>(a)] < positions[static_cast<size_t>(b)] ||
           (positions[static_cast<size_t>(a)] == positions[static_cast<size_t>(b)] && a < b);
  });
  m_siteRecords = byPosition;
  for (int k = 0; k < n;) {
    int end = k + 1;
    const auto& at = positions[static_cast<size_t>(byPosition[static_cast<size_t>(k)])];
    while (end < n && positions[static_cast<size_t>(byPosition[static_cast<size_t>(end)])] == at) ++end;
    m_sites.push_back(Site{at.first, at.second, k, end});
    k = end;
  }
  m_order.resize(m_sites.size());
  std::iota(m_order.begin(), m_order.end(), 0);
  if (!m_sites.empty()) {
    m_nodes.reserve(2 * m_sites.size() / kLeafSites + 2);
    Build(0, static_cast<int>(m_sites.size()));
  }
}

int NearestRecordIndex::Build(int begin, int end) {
  Node node;
  const Site& first = m_sites[static_cast<size_t>(m_order[static_cast<size_t>(begin)])];
  node.minX = node.maxX = first.x;
  node.minY = node.maxY = first.y;
  for (int k = begin; k < end; ++k) {
    const Site& site = m_sites[static_cast<size_t>(m_order[static_cast<size_t>(k)])];
    node.minX = std::min(node.minX, site.x);
    node.maxX = std::max(node.maxX, site.x);
    node.minY = std::min(node.minY, site.y);
    node.maxY = std::max(node.maxY, site.y);
  }
  node.begin = begin;
  node.end = end;
  const int id = static_cast<int>(m_nodes.size());
  m_nodes.push_back(node);
  if (end - begin <= kLeafSites) return id;

  const bool splitX = static_cast<long long>(node.maxX) - node.minX >= static_cast<long long>(node.maxY) - node.minY;
  const int mid = begin + (end - begin) / 2;
  std::nth_element(m_order.begin() + begin, m_order.begin() + mid, m_order.begin() + end, [&](int a, int b) {
    const Site& sa = m_sites[static_cast<size_t>(a)];
    const Site& sb = m_sites[static_cast<size_t>(b)];
    return splitX ? sa.x < sb.x : sa.y < sb.y;
  });
  const int left = Build(begin, mid);
  const int right = Build(mid, end);
  m_nodes[static_cast<size_t>(id)].left = left;
  m_nodes[static_cast<size_t>(id)].right = right;
  return id;
}

void NearestRecordIndex::Visit(int nodeId, int qx, int qy, int count, long long limit,
                               std::vector<Neighbor>& heap) const {
  const Node& node = m_nodes[static_cast<size_t>(nodeId)];
  // A record at the same distance as the worst kept one may still displace it by a lower index, so a
  // box at exactly that distance is still visited.
  auto bound = [&]() { return static_cast<int>(heap.size()) < count ? limit - 1 : heap.front().distanceSq; };
  if (node.left < 0) {
    for (int k = node.begin; k < node.end; ++k) {
      const Site& site = m_sites[static_cast<size_t>(m_order[static_cast<size_t>(k)])];
      const long long d = BoxDistanceSq(qx, qy, site.x, site.x, site.y, site.y, limit);
      if (d >= limit || d > bound()) continue;
      for (int r = site.begin; r < site.end; ++r) {
        const Neighbor candidate{d, m_siteRecords[static_cast<size_t>(r)]};
        if (static_cast<int>(heap.size()) < count) {
          heap.push_back(candidate);
          std::push_heap(heap.begin(), heap.end());
        } else if (candidate < heap.front()) {
          std::pop_heap(heap.begin(), heap.end());
          heap.back() = candidate;
          std::push_heap(heap.begin(), heap.end());
        } else {
          break;  // the site's later records have the same distance and higher indices
        }
      }
    }
    return;
  }
  const Node& left = m_nodes[static_cast<size_t>(node.left)];
  const Node& right = m_nodes[static_cast<size_t>(node.right)];
  const long long dl = BoxDistanceSq(qx, qy, left.minX, left.maxX, left.minY, left.maxY, limit);
  const long long dr = BoxDistanceSq(qx, qy, right.minX, right.maxX, right.minY, right.maxY, limit);
  const int nearId = dl <= dr ? node.left : node.right, farId = dl <= dr ? node.right : node.left;
  const long long nearD = std::min(dl, dr), farD = std::max(dl, dr);
  if (nearD < limit && nearD <= bound()) Visit(nearId, qx, qy, count, limit, heap);
  if (farD < limit && farD <= bound()) Visit(farId, qx, qy, count, limit, heap);
}

void NearestRecordIndex::Nearest(int s, int count, long long limit, std::vector<Neighbor>& out) const {
  out.clear();
  if (count <= 0 || limit <= 0 || m_nodes.empty()) return;
  const Site& site = m_sites[static_cast<size_t>(s)];
  Visit(0, site.x, site.y, count, limit, out);
  std::sort_heap(out.begin(), out.end());
}

}  // namespace tessaly
