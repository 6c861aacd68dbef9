#pragma once
// The sub-pixel match file (matches-subpixel.txt): one "x1 y1 x2 y2 x3 y3" line per match, in the order
// of the match file it goes with, each coordinate a decimal with three digits after the point. The
// centre of pixel (i, j) is at (i, j), as in the integer match file, so the reader takes either form.

#include <string>
#include <vector>

#include "files/FileResult.h"
#include "refine/SubpixelMatch.h"

namespace tessaly {

struct SubpixelMatchFileContents {
  std::vector<SubpixelMatch> matches;  // the complete records, in file order
  // Set when reading stopped before the end of the file (a token that is not a decimal number, or a
  // last record with fewer than six); a message naming the file and the line. Earlier records are kept.
  std::string stoppedEarly;
};

// Reads records of six decimal numbers (integers included), any white space between them. error is set
// only when the file cannot be opened or read.
FileResult<SubpixelMatchFileContents> ReadSubpixelMatchFile(const std::string& path);
std::string FormatSubpixelMatches(const std::vector<SubpixelMatch>& matches);
// Written through a temporary file beside the target; a failed write is reported and keeps the old file.
[[nodiscard]] bool WriteSubpixelMatchFile(const std::string& path, const std::vector<SubpixelMatch>& matches,
                                          std::string* error);

}  // namespace tessaly
