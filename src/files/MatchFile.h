#pragma once
// The match file (.matches): one "x1 y1 x2 y2 x3 y3" line per match, in set order.

#include <cstdint>
#include <string>
#include <vector>

#include "files/FileResult.h"
#include "matching/Match.h"
#include "matching/Matches.h"

namespace tessaly {

// Bounds of a match file: no run gives more matches than this, and a pipe that goes on is not read on.
constexpr int kMatchRecordLimit = 1 << 23;
constexpr std::uint64_t kMatchFileByteLimit = std::uint64_t{1} << 30;

struct MatchFileContents {
  std::vector<Match> matches;  // the complete records, in file order
  int recordsRead = 0;
  // Set when reading stopped before the end of the file: a message naming the file, the line and what
  // was wrong there.
  // The records before it are kept.
  std::string stoppedEarly;
};

// Reads records of six integers (optional sign and digits; any white space) up to the end of the file or
// the first record with a token that is not an integer (1.5 is not) or too few numbers; that record is
// dropped, or after kMatchRecordLimit records or kMatchFileByteLimit bytes. error is set only when the
// file cannot be opened or read.
FileResult<MatchFileContents> ReadMatchFile(const std::string& path);
// "x1 y1 x2 y2 x3 y3\n" for every record in set order, nothing for an empty set.
std::string FormatMatches(const Matches& matches);
// Written through a temporary file beside the target; a failed write is reported and keeps the old file.
[[nodiscard]] bool WriteMatchFile(const std::string& path, const Matches& matches, std::string* error);

}  // namespace tessaly
