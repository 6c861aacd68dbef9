#pragma once
// What a finished 'tessaly-cli run' left in its folder, read back for the commands that carry it on:
// the inputs named in report.json and the matches, sub-pixel where the run refined them; and the
// sequence list that a finished 'tessaly-cli tracks' names.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "matching/Match.h"
#include "refine/SubpixelMatch.h"

namespace tessaly {

struct RunFolder {
  std::string folder;
  std::vector<std::string> imagePaths;   // three, as the report names them, resolved (empty when it names none)
  std::vector<std::string> cameraPaths;  // three, or none when the run was given F and T
  std::string fundamentalPath;           // the .FM of such a run, or empty
  std::vector<SubpixelMatch> matches;   // whole pixels unless subpixel; pixel centres at whole numbers
  bool subpixel = false;                 // matches come from matches-subpixel.txt
};

// Throws InputError naming the missing or unreadable file: report.json and matches.matches are needed,
// matches-subpixel.txt is used when present (and must then hold the same number of records).
RunFolder ReadRunFolder(const std::string& folder);

// The pieces, each throwing InputError that names the file. The report must hold a JSON object (the
// run writes it last, so a folder with one is finished).
nlohmann::json ReadRunReport(const std::string& folder);
std::vector<Match> ReadRunMatches(const std::string& folder);
// matches-subpixel.txt, which must hold a record for each of the run's count matches.
std::vector<SubpixelMatch> ReadRunRefinedMatches(const std::string& folder, size_t count);

// A path as report.json holds it: bytes that are not UTF-8 (a path is any bytes) become U+FFFD.
std::string RecordedText(const std::string& path);
// The file that a path read from a report names: a component holding U+FFFD is the one entry of its
// folder that is recorded as it; the path stays as recorded when no entry, or more than one, is.
std::string ResolveRecordedPath(const std::string& recorded);

// The sequence list a tracks folder's report.json names (as given to 'tracks', relative to where it was
// called), or "" when the folder holds no such report.
std::string RecordedSequenceList(const std::string& folder);

}  // namespace tessaly
