#pragma once
// The plain merge: each record of the list compared with every record of the set, appended if new.

#include <vector>

#include "matching/Match.h"

namespace tessaly::reference {

inline void AddMatches(std::vector<Match>& set, const std::vector<Match>& list) {
  for (const Match& match : list) {
    bool present = false;
    for (const Match& other : set) {
      if (other == match) {
        present = true;
        break;
      }
    }
    if (!present) set.push_back(match);
  }
}

}  // namespace tessaly::reference
