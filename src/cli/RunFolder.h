#pragma once
// What a finished 'tessaly-cli run' left in its folder, read back for the commands that carry it on:
// the inputs named in report.json and the matches, sub-pixel where the run refined them.

#include <optional>
#include <string>
#include <vector>

#include "refine/SubpixelMatch.h"

namespace tessaly::cli {

struct RunFolder {
  std::string folder;
  std::vector<std::string> imagePaths;   // three, as the report names them (empty when it names none)
  std::vector<std::string> cameraPaths;  // three, or none when the run was given F and T
  std::string fundamentalPath;           // the .FM of such a run, or empty
  std::vector<SubpixelMatch> matches;   // whole pixels unless subpixel; pixel centres at whole numbers
  bool subpixel = false;                 // matches come from matches-subpixel.txt
};

// Throws InputError naming the missing or unreadable file: report.json and matches.matches are needed,
// matches-subpixel.txt is used when present (and must then hold the same number of records).
RunFolder ReadRunFolder(const std::string& folder);

}  // namespace tessaly::cli
