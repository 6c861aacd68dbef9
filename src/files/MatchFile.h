#pragma once
// The match file (.matches): one "x1 y1 x2 y2 x3 y3" line per match, in set order.

#include <string>
#include <vector>

#include "files/FileResult.h"
#include "matching/Match.h"
#include "matching/Matches.h"

namespace tessaly {

struct MatchFileContents {
  std::vector<Match> matches;  // the complete records, in file order
  int recordsRead = 0;
  // Set when reading stopped before the end of the file: the line and what was wrong there.
  // The records before it are kept.
  std::string stoppedEarly;
};

FileResult<MatchFileContents> ReadMatchFile(const std::string& path);
std::string FormatMatches(const Matches& matches);
[[nodiscard]] bool WriteMatchFile(const std::string& path, const Matches& matches, std::string* error);

}  // namespace tessaly
