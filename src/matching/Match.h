#pragma once

#include <cstddef>
#include <functional>

namespace tessaly {

// One three-view correspondence: the pixel of one scene point in images 1, 2 and 3 (index 0, 1, 2).
// Records are made once and never edited.
struct Match {
  int viewCount = 3;
  int x[3] = {0, 0, 0};
  int y[3] = {0, 0, 0};

  Match(int x1, int y1, int x2, int y2, int x3, int y3) : x{x1, x2, x3}, y{y1, y2, y3} {}

  // Equal when all six coordinates are equal; viewCount takes no part.
  bool operator==(const Match& o) const {
    return x[0] == o.x[0] && y[0] == o.y[0] && x[1] == o.x[1] && y[1] == o.y[1] && x[2] == o.x[2] &&
           y[2] == o.y[2];
  }
  bool operator!=(const Match& o) const { return !(*this == o); }
};

struct MatchHash {
  size_t operator()(const Match& m) const {
    size_t h = 1469598103934665603ull;
    for (int v = 0; v < 3; ++v) {
      h = (h ^ static_cast<unsigned>(m.x[v])) * 1099511628211ull;
      h = (h ^ static_cast<unsigned>(m.y[v])) * 1099511628211ull;
    }
    return h;
  }
};

}  // namespace tessaly
