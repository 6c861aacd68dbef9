#include <unordered_set>

#include "matching/Matches.h"

namespace tessaly {

void Matches::AddMatches(const std::vector<Match>& list) {
  // One hash set of everything present keeps the merge linear; each record added joins it, so a
  // repeat later in the list is dropped as well.
  std::unordered_set<Match, MatchHash> present;
  present.reserve(m_records.size() + list.size());
  present.insert(m_records.begin(), m_records.end());
  for (const Match& match : list) {
    if (present.insert(match).second) m_records.push_back(match);
  }
}

}  // namespace tessaly
