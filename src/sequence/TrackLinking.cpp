#include "sequence/TrackLinking.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace tessaly {

namespace {

// The distinct pixels of one view, each with its index.
class PointTable {
 public:
  int Intern(int x, int y, std::vector<FeaturePoint>& points) {
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                              static_cast<std::uint32_t>(y);
    const auto [entry, added] = m_index.emplace(key, static_cast<int>(points.size()));
    if (added) points.emplace_back(x, y);
    return entry->second;
  }

 private:
  std::unordered_map<std::uint64_t, int> m_index;
};

class UnionFind {
 public:
  explicit UnionFind(int count) : m_parent(static_cast<size_t>(count)) {
    std::iota(m_parent.begin(), m_parent.end(), 0);
  }
  int Find(int node) {
    while (m_parent[static_cast<size_t>(node)] != node) {
      int& parent = m_parent[static_cast<size_t>(node)];
      parent = m_parent[static_cast<size_t>(parent)];  // path halving
      node = parent;
    }
    return node;
  }
  // The smaller root stays root, so a group's root is its first match.
  void Join(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    m_parent[static_cast<size_t>(b)] = a;
  }

 private:
  std::vector<int> m_parent;
};

double DistanceSq(const FeaturePoint& a, const FeaturePoint& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// One point of a match as the group collects it.
struct Share {
  int view;
  int point;
  bool detected;  // image 1 or 2 of its triplet; image 3 is transferred
};

}  // namespace

LinkedTracks LinkTriplets(const TripletLayout& layout, const std::vector<std::vector<Match>>& tripletMatches,
                          double tolerance) {
  const int triplets = layout.TripletCount();
  if (static_cast<int>(tripletMatches.size()) != triplets) {
    throw std::invalid_argument("LinkTriplets: one match list per triplet is needed");
  }
  LinkedTracks linked;
  linked.viewPoints.resize(static_cast<size_t>(layout.viewCount));

  // Matches are numbered through all triplets; each gets the point index of its three pixels.
  std::vector<int> first(static_cast<size_t>(triplets) + 1, 0);
  for (int t = 0; t < triplets; ++t) {
    first[static_cast<size_t>(t) + 1] = first[static_cast<size_t>(t)] + static_cast<int>(tripletMatches[static_cast<size_t>(t)].size());
  }
  const int total = first.back();
  linked.matches = total;
  std::vector<int> pointOf(static_cast<size_t>(total) * 3);
  std::vector<int> tripletOf(static_cast<size_t>(total));
  {
    std::vector<PointTable> tables(static_cast<size_t>(layout.viewCount));
    for (int t = 0; t < triplets; ++t) {
      const std::array<int, 3> views = layout.Views(t);
      const std::vector<Match>& matches = tripletMatches[static_cast<size_t>(t)];
      for (size_t m = 0; m < matches.size(); ++m) {
        const int node = first[static_cast<size_t>(t)] + static_cast<int>(m);
        tripletOf[static_cast<size_t>(node)] = t;
        for (int k = 0; k < 3; ++k) {
          const size_t view = static_cast<size_t>(views[static_cast<size_t>(k)]);
          pointOf[static_cast<size_t>(node) * 3 + static_cast<size_t>(k)] =
              tables[view].Intern(matches[m].x[k], matches[m].y[k], linked.viewPoints[view]);
        }
      }
    }
  }

  // Partners: for triplet t and its successor s, the matches of s are chained by their image-1 point
  // (a point of view t+1), and each match of t looks up its image-2 point there.
  const double toleranceSq = tolerance * tolerance;
  UnionFind groups(total);
  std::vector<int> head, next(static_cast<size_t>(total), -1);
  for (int t = 0; t < triplets; ++t) {
    const int s = layout.Successor(t);
    if (s < 0) continue;
    const std::array<int, 3> views = layout.Views(t);
    head.assign(linked.viewPoints[static_cast<size_t>(views[1])].size(), -1);
    for (int node = first[static_cast<size_t>(s) + 1] - 1; node >= first[static_cast<size_t>(s)]; --node) {
      int& chain = head[static_cast<size_t>(pointOf[static_cast<size_t>(node) * 3])];
      next[static_cast<size_t>(node)] = chain;
      chain = node;
    }
    const std::vector<FeaturePoint>& shared = linked.viewPoints[static_cast<size_t>(views[2])];
    for (int node = first[static_cast<size_t>(t)]; node < first[static_cast<size_t>(t) + 1]; ++node) {
      const FeaturePoint& transferred = shared[static_cast<size_t>(pointOf[static_cast<size_t>(node) * 3 + 2])];
      for (int partner = head[static_cast<size_t>(pointOf[static_cast<size_t>(node) * 3 + 1])]; partner >= 0;
           partner = next[static_cast<size_t>(partner)]) {
        const FeaturePoint& detected = shared[static_cast<size_t>(pointOf[static_cast<size_t>(partner) * 3 + 1])];
        if (DistanceSq(transferred, detected) <= toleranceSq) {
          groups.Join(node, partner);
          ++linked.links;
        }
      }
    }
  }

  // Gather each group's points, its matches listed in order; a group is numbered by its first match.
  std::vector<int> groupIndex(static_cast<size_t>(total), -1);
  std::vector<std::vector<int>> members;
  for (int node = 0; node < total; ++node) {
    const int root = groups.Find(node);
    int& index = groupIndex[static_cast<size_t>(root)];
    if (index < 0) {
      index = static_cast<int>(members.size());
      members.emplace_back();
    }
    members[static_cast<size_t>(index)].push_back(node);
  }

  std::vector<Share> shares;
  for (const std::vector<int>& group : members) {
    shares.clear();
    for (const int node : group) {
      const std::array<int, 3> views = layout.Views(tripletOf[static_cast<size_t>(node)]);
      for (int k = 0; k < 3; ++k) {
        shares.push_back({views[static_cast<size_t>(k)], pointOf[static_cast<size_t>(node) * 3 + static_cast<size_t>(k)], k < 2});
      }
    }
    // By view, detected points first, then by point.
    std::sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) {
      if (a.view != b.view) return a.view < b.view;
      if (a.detected != b.detected) return a.detected;
      return a.point < b.point;
    });
    Track track;
    bool conflict = false;
    for (size_t i = 0; i < shares.size() && !conflict;) {
      size_t end = i;
      while (end < shares.size() && shares[end].view == shares[i].view) ++end;
      const Share& kept = shares[i];  // the detected point if there is one
      const std::vector<FeaturePoint>& points = linked.viewPoints[static_cast<size_t>(kept.view)];
      for (size_t j = i + 1; j < end && !conflict; ++j) {
        if (shares[j].point == kept.point) continue;
        if (shares[j].detected || !kept.detected) {
          conflict = true;  // two different detected points, or two different transferred ones
        } else {
          conflict = DistanceSq(points[static_cast<size_t>(kept.point)], points[static_cast<size_t>(shares[j].point)]) >
                     toleranceSq;
        }
      }
      track.elements.push_back({kept.view, kept.point});
      i = end;
    }
    if (conflict) {
      ++linked.conflictingGroups;
      linked.conflictingMatches += static_cast<int>(group.size());
      continue;
    }
    linked.tracks.push_back(std::move(track));
  }
  return linked;
}

ObservedTrack Observe(const LinkedTracks& linked, const Track& track) {
  ObservedTrack observed;
  observed.reserve(track.elements.size());
  for (const TrackElement& element : track.elements) {
    const FeaturePoint& p = linked.viewPoints[static_cast<size_t>(element.view)][static_cast<size_t>(element.point)];
    observed.push_back({element.view, static_cast<double>(p.x), static_cast<double>(p.y)});
  }
  return observed;
}

}  // namespace tessaly
