#pragma once
// The reduce step's input: the folders of finished 'tessaly-cli run' calls, one per triplet in triplet
// order. A folder counts as finished when it holds report.json, which 'run' writes last.

#include <string>
#include <vector>

#include "cli/SequenceRun.h"
#include "files/SequenceListFile.h"
#include "matching/Match.h"
#include "sequence/TripletLayout.h"

namespace tessaly::cli {

struct FinishedRuns {
  std::vector<std::vector<Match>> matches;  // per triplet
  std::vector<TripletRecord> records;       // counts, times and thresholds chosen by count from each report.json
  std::vector<std::vector<SubpixelMatch>> refined;  // from matches-subpixel.txt, when asked for
};

// Throws InputError naming the folder when its report.json or matches.matches is missing or cannot be
// read completely, or when the images its report names (compared by file name) are not the views of its
// triplet in the list. With subpixel, each folder's matches-subpixel.txt ('run --subpixel') is read too and
// must hold a record for every match.
FinishedRuns ReadFinishedRuns(const std::vector<std::string>& folders, const TripletLayout& layout,
                              const std::vector<SequenceView>& views, bool subpixel);

}  // namespace tessaly::cli
