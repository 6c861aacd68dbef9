#pragma once
// Which views make up each triplet of a sequence. Triplet t holds views t, t + 1 and t + 2 as its images
// 1, 2 and 3. An open sequence of n views has the n - 2 triplets that fit; a closed one (a turntable
// whose last view is followed by the first) has n, the last two wrapping around to views 0 and 1.

#include <array>

namespace tessaly {

struct TripletLayout {
  int viewCount = 0;
  bool closed = false;

  // 0 for fewer than three views (or fewer than four when closed, where the wrapped triplets would
  // repeat the same three views).
  int TripletCount() const {
    if (closed) return viewCount >= 4 ? viewCount : 0;
    return viewCount >= 3 ? viewCount - 2 : 0;
  }
  std::array<int, 3> Views(int triplet) const {
    return {triplet % viewCount, (triplet + 1) % viewCount, (triplet + 2) % viewCount};
  }
  // The triplet that shares this one's images 2 and 3 as its images 1 and 2, or -1 at the end of an
  // open sequence.
  int Successor(int triplet) const {
    const int next = triplet + 1;
    if (next < TripletCount()) return next;
    return closed ? 0 : -1;
  }
};

}  // namespace tessaly
