#include "sequence/TrackLinking.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace tessaly {

namespace {

// The distinct pixels of one view, each with its index: an open-addressing table of the packed
// coordinates, sized for the most points the view can get, so that a lookup costs one or two probes of
// one array.
class PointTable {
 public:
  void Reserve(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    m_slots.assign(size, Slot{0, -1});
  }
  int Intern(int x, int y, std::vector<FeaturePoint>& points) {
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                              static_cast<std::uint32_t>(y);
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 20) & mask;; slot = (slot + 1) & mask) {
      Slot& entry = m_slots[slot];
      if (entry.index < 0) {
        entry = {key, static_cast<int>(points.size())};
        points.emplace_back(x, y);
        return entry.index;
      }
      if (entry.key == key) return entry.index;
    }
  }

 private:
  struct Slot {
    std::uint64_t key;
    int index;  // -1 = empty
  };
  std::vector<Slot> m_slots;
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

// A match as the indices of its three points.
struct PointTriple {
  int a, b, c;
  bool operator==(const PointTriple& o) const { return a == o.a && b == o.b && c == o.c; }
};
struct PointTripleHash {
  size_t operator()(const PointTriple& p) const {
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.a)) << 32) ^
                              (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.b)) << 16) ^
                              static_cast<std::uint32_t>(p.c);
    return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 16);
  }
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

// A group's matches (in ascending order) along the sequence, the first of each triplet: from the triplet
// whose predecessor holds none of them (the first triplet, unless the group wraps round a closed
// sequence; anywhere when it goes all the way round). The triplets of a group are consecutive, since
// only matches of a triplet and its successor are joined.
std::vector<TrackMatch> AlongTheSequence(const TripletLayout& layout, const int* begin, const int* end,
                                         const std::vector<int>& tripletOf, const std::vector<int>& first) {
  std::vector<TrackMatch> ordered;
  for (const int* member = begin; member != end; ++member) {
    const int t = tripletOf[static_cast<size_t>(*member)];
    if (ordered.empty() || ordered.back().triplet != t) ordered.push_back({t, *member - first[static_cast<size_t>(t)]});
  }
  const int triplets = layout.TripletCount();
  auto holds = [&ordered](int t) {
    return std::any_of(ordered.begin(), ordered.end(), [t](const TrackMatch& m) { return m.triplet == t; });
  };
  for (size_t i = 0; i < ordered.size(); ++i) {
    const int t = ordered[i].triplet;
    const int predecessor = t > 0 ? t - 1 : (layout.closed ? triplets - 1 : -1);
    if (predecessor < 0 || !holds(predecessor)) {
      std::rotate(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(i), ordered.end());
      break;
    }
  }
  return ordered;
}

}  // namespace

LinkedTracks LinkTriplets(const TripletLayout& layout, const std::vector<std::vector<Match>>& tripletMatches,
                          double tolerance) {
  const int triplets = layout.TripletCount();
  if (static_cast<int>(tripletMatches.size()) != triplets) {
    throw std::invalid_argument("LinkTriplets: one match list per triplet is needed");
  }
  LinkedTracks linked;
  linked.layout = layout;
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
    std::vector<size_t> uses(static_cast<size_t>(layout.viewCount), 0);  // an upper bound of each view's points
    for (int t = 0; t < triplets; ++t) {
      for (const int view : layout.Views(t)) uses[static_cast<size_t>(view)] += tripletMatches[static_cast<size_t>(t)].size();
    }
    for (size_t view = 0; view < tables.size(); ++view) {
      tables[view].Reserve(uses[view]);
      linked.viewPoints[view].reserve(uses[view]);
    }
    for (int t = 0; t < triplets; ++t) {
      const std::array<int, 3> views = layout.Views(t);
      const std::vector<Match>& matches = tripletMatches[static_cast<size_t>(t)];
      for (size_t m = 0; m < matches.size(); ++m) {
        const int node = first[static_cast<size_t>(t)] + static_cast<int>(m);
        tripletOf[static_cast<size_t>(node)] = t;
        for (int k = 0; k < 3; ++k) {
          const size_t view = static_cast<size_t>(views[static_cast<size_t>(k)]);
          const int point = tables[view].Intern(matches[m].x[k], matches[m].y[k], linked.viewPoints[view]);
          pointOf[static_cast<size_t>(node) * 3 + static_cast<size_t>(k)] = point;
        }
      }
    }
  }

  // A record repeated in one triplet's list (a match file concatenated or edited by hand) is one match:
  // each repeat joins its first occurrence and is left out of the partner search, so that it neither
  // makes a track of its own nor counts its links twice.
  UnionFind groups(total);
  std::vector<bool> repeated(static_cast<size_t>(total), false);
  {
    std::unordered_map<PointTriple, int, PointTripleHash> firstOf;
    for (int t = 0; t < triplets; ++t) {
      firstOf.clear();
      for (int node = first[static_cast<size_t>(t)]; node < first[static_cast<size_t>(t) + 1]; ++node) {
        const int* p = &pointOf[static_cast<size_t>(node) * 3];
        const auto [at, inserted] = firstOf.emplace(PointTriple{p[0], p[1], p[2]}, node);
        if (!inserted) {
          repeated[static_cast<size_t>(node)] = true;
          groups.Join(at->second, node);
        }
      }
    }
  }

  // Partners: for triplet t and its successor s, the matches of s are chained by their image-1 point
  // (a point of view t+1), and each match of t looks up its image-2 point there.
  const double toleranceSq = tolerance * tolerance;
  std::vector<int> head, next(static_cast<size_t>(total), -1);
  for (int t = 0; t < triplets; ++t) {
    const int s = layout.Successor(t);
    if (s < 0) continue;
    const std::array<int, 3> views = layout.Views(t);
    head.assign(linked.viewPoints[static_cast<size_t>(views[1])].size(), -1);
    for (int node = first[static_cast<size_t>(s) + 1] - 1; node >= first[static_cast<size_t>(s)]; --node) {
      if (repeated[static_cast<size_t>(node)]) continue;
      int& chain = head[static_cast<size_t>(pointOf[static_cast<size_t>(node) * 3])];
      next[static_cast<size_t>(node)] = chain;
      chain = node;
    }
    const std::vector<FeaturePoint>& shared = linked.viewPoints[static_cast<size_t>(views[2])];
    for (int node = first[static_cast<size_t>(t)]; node < first[static_cast<size_t>(t) + 1]; ++node) {
      if (repeated[static_cast<size_t>(node)]) continue;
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

  // Gather each group's matches in order (a counting sort by group); a group is numbered by its first
  // match.
  std::vector<int> groupOf(static_cast<size_t>(total));
  std::vector<int> groupStart(1, 0);
  {
    std::vector<int> numberOfRoot(static_cast<size_t>(total), -1);
    for (int node = 0; node < total; ++node) {
      int& number = numberOfRoot[static_cast<size_t>(groups.Find(node))];
      if (number < 0) {
        number = static_cast<int>(groupStart.size()) - 1;
        groupStart.push_back(0);
      }
      groupOf[static_cast<size_t>(node)] = number;
      ++groupStart[static_cast<size_t>(number) + 1];
    }
  }
  for (size_t g = 1; g < groupStart.size(); ++g) groupStart[g] += groupStart[g - 1];
  std::vector<int> members(static_cast<size_t>(total));
  {
    std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
    for (int node = 0; node < total; ++node) members[static_cast<size_t>(fill[static_cast<size_t>(groupOf[static_cast<size_t>(node)])]++)] = node;
  }

  std::vector<Share> shares;
  for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
    const int* groupBegin = members.data() + groupStart[g];
    const int* groupEnd = members.data() + groupStart[g + 1];
    shares.clear();
    for (const int* member = groupBegin; member != groupEnd; ++member) {
      const int node = *member;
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
      linked.conflictingMatches += static_cast<int>(
          std::count_if(groupBegin, groupEnd, [&repeated](int node) { return !repeated[static_cast<size_t>(node)]; }));
      continue;
    }
    track.matches = AlongTheSequence(layout, groupBegin, groupEnd, tripletOf, first);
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

ObservedTrack ObserveRefined(const LinkedTracks& linked, const Track& track,
                             const std::vector<std::vector<SubpixelMatch>>& refined) {
  // The scene point's position in each view reached so far.
  ObservedTrack followed;
  auto find = [&followed](int view) {
    return std::find_if(followed.begin(), followed.end(), [view](const Observation& o) { return o.view == view; });
  };
  // Match k's image `from` is reached: its other images `to` move by the track's offset from it there.
  auto carry = [&](size_t k, int from, std::initializer_list<int> to) {
    const TrackMatch& m = track.matches[k];
    const SubpixelMatch& match = refined.at(static_cast<size_t>(m.triplet)).at(static_cast<size_t>(m.match));
    const std::array<int, 3> views = linked.layout.Views(m.triplet);
    const auto at = find(views[static_cast<size_t>(from)]);
    const bool reached = at != followed.end();  // else the track starts here
    const double dx = reached ? at->x - match.x[from] : 0, dy = reached ? at->y - match.y[from] : 0;
    if (!reached) followed.push_back({views[static_cast<size_t>(from)], match.x[from], match.y[from]});
    for (const int role : to) {
      if (find(views[static_cast<size_t>(role)]) == followed.end()) {
        followed.push_back({views[static_cast<size_t>(role)], match.x[role] + dx, match.y[role] + dy});
      }
    }
  };
  // From the middle match, so that no view is more than half the track's matches away from it.
  const size_t count = track.matches.size(), middle = count > 0 ? (count - 1) / 2 : 0;
  for (size_t k = middle; k < count; ++k) {
    if (k + 1 < count) {
      carry(k, 0, {1});
    } else {
      carry(k, 0, {1, 2});
    }
  }
  for (size_t k = middle; k-- > 0;) carry(k, 1, {0});  // image 2 of match k is image 1 of match k + 1
  ObservedTrack observed = Observe(linked, track);  // every view is reached; the pixel stays otherwise
  for (Observation& o : observed) {
    const auto at = find(o.view);
    if (at != followed.end()) o = *at;
  }
  return observed;
}

}  // namespace tessaly
