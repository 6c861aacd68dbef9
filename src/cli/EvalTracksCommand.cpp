// tessaly-cli eval-tracks: the scores of a track file (counts, lengths, reprojection errors against the
// cameras) and, with a reference, how many of the reference's tracks it finds again.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "cli/ListArguments.h"
#include "cli/Options.h"
#include "pipeline/RunFolder.h"
#include "cli/TracksReport.h"
#include "evaluation/TrackEvaluation.h"
#include "files/GeometryFiles.h"
#include "files/SequenceListFile.h"
#include "files/TrackTableFile.h"

namespace tessaly::cli {
namespace {

// Scores a track file against its cameras and prints the figures as text or JSON. RunEvalTracks
// settles where the camera paths come from (the command line, a sequence list, or the list
// recorded in the report beside the tracks), reads cameras, tracks and the optional reference in
// that order, and passes them to ScoreTrackTable. The scoring happens in that one call; what
// follows only formats its result. A file that cannot be read ends the command with an InputError
// and a wrong combination of options with a UsageError, so nothing is printed on stdout until all
// the scores exist.
TrackTable ReadTracksOrThrow(const std::string& path) {
  FileResult<TrackTable> table = ReadTrackTable(path);
  if (!table.Ok()) throw InputError(table.error);
  return std::move(table.value);
}

std::string Pixels(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f px", *value);
  return text;
}

// The JSON twin of Pixels: a missing figure becomes null and the value keeps its full precision.
// Both arms are wrapped in nlohmann::json because the two sides of ?: need a common type.
nlohmann::json Number(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

int RunEvalTracks(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  // Works on the copy, since TakeListOption erases what it takes: "--cameras a.P b.P --tracks
  // t.csv" leaves just "--tracks t.csv" for the parser. From here on cameraPaths, not
  // options.Given("cameras"), tells whether cameras were given.
  const std::optional<std::vector<std::string>> cameraPaths = TakeListOption(args, "cameras");
  Options options(
      "tessaly-cli eval-tracks --tracks TRACKS.csv [--cameras P0.P P1.P ... | --list SEQ.txt]\n"
      "       [--reference OTHER.csv] [--views N] [--tolerance PX] [--json]",
      "Scores a track file in the layout of tracks.csv (one line per track, 'x y' for every view, -1 -1\n"
      "where unseen; a tracks.txt is read too, and the VGG data sets' NAME.nview-corners with their\n"
      "NAME.000.corners, NAME.001.corners, ...): the number of tracks, their lengths, and the RMS\n"
      "reprojection error of each track's point triangulated from all its views with the cameras (one\n"
      "per view, in view order, given as files or as the list of a sequence; by default, for the output\n"
      "of 'tessaly-cli tracks', the list named by the report.json beside it). With --reference, the\n"
      "number of the reference's tracks found again: a track of the file with points within the\n"
      "tolerance of the reference track's points in at least two views. --views N scores only the\n"
      "first N views of both files (a track keeps the views among them, and counts if two or more are\n"
      "left).");
  // --cameras takes any number of files: it is taken out of the arguments before the parsing and
  // listed here for the help.
  options.Value("tracks", "FILE", "the tracks to score")
      .Value("cameras", "P...", "the camera of every view, in view order")
      .Value("list", "SEQ.txt", "take the cameras from a sequence list ('IMAGE CAMERA.P' lines)")
      .Value("reference", "FILE", "tracks to find again, in the same layout")
      .Value("views", "N", "score only the first N views")
      .Value("tolerance", "PX", "largest distance of a point found again", "2")
      .Flag("json", "print the figures as JSON");
  if (!options.Parse(args)) return 0;

  const std::string tracksPath = options.Get("tracks");
  if (cameraPaths && options.Given("list")) throw UsageError("give either --cameras or --list, not both");
  // The tracks of 'tracks' name their list in the report beside them.
  std::string recordedList;
  // The report is consulted only when neither source was given. From here on a non-empty
  // recordedList means that the list came from the report, and both the choice of list and the
  // error text below depend on that.
  if (!cameraPaths && !options.Given("list")) {
    const std::filesystem::path folder = std::filesystem::path(tracksPath).parent_path();
    // A bare "tracks.csv" has an empty parent path, which stands for the current folder and is
    // passed as "."; "out/tracks.csv" gives "out".
    recordedList = RecordedSequenceList(folder.empty() ? "." : folder.string());
    if (recordedList.empty()) throw UsageError("cameras needed: --cameras P0.P P1.P ... or --list SEQ.txt");
  }
  const double tolerance = options.GetFloat("tolerance");
  // Written as a negated comparison so that NaN is refused too: NaN >= 0 is false, whereas a test
  // for tolerance < 0 would let it through.
  if (!(tolerance >= 0)) throw UsageError("--tolerance must be 0 or more");
  std::optional<int> viewLimit;
  if (options.Given("views")) {
    viewLimit = options.GetInt("views");
    if (*viewLimit < 2) throw UsageError("--views must be 2 or more");
  }

  std::vector<std::string> paths;
  if (cameraPaths) {
    paths = *cameraPaths;
  } else {
    FileResult<std::vector<SequenceView>> list = ReadSequenceList(recordedList.empty() ? options.Get("list") : recordedList);
    if (!list.Ok()) {
      // The user never typed the name of a recorded list, so the message says where it came from
      // and how to give another one.
      throw InputError(list.error + (recordedList.empty() ? "" : " (the sequence list the report beside " + tracksPath +
                                                                     " names; give it as --list SEQ.txt)"));
    }
    // Only the camera of each line is used. The order of the list has to be the order of the views
    // in the track file, as cameras are matched to views by position.
    for (const SequenceView& view : list.value) paths.push_back(view.camera);
  }
  std::vector<ProjectionMatrix> cameras;
  for (const std::string& path : paths) {
    FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(path);
    if (!camera.Ok()) throw InputError(camera.error);
    cameras.push_back(camera.value);
  }

  const TrackTable table = ReadTracksOrThrow(tracksPath);
  if (table.viewCount == 0) throw InputError(tracksPath + ": holds no tracks, so there is nothing to score");
  const int views = viewLimit ? *viewLimit : table.viewCount;
  // Surplus cameras are accepted, too few are not: 8 cameras for a file of 10 views is an error,
  // and the message suggests --views. With --views 8 the same call passes this check.
  if (views > static_cast<int>(cameras.size())) {
    throw UsageError(std::to_string(cameras.size()) + " cameras for " + std::to_string(views) + " views of " +
                     tracksPath + (viewLimit ? "" : "; --views N scores only the first N views"));
  }
  std::optional<TrackTable> reference;
  if (options.Given("reference")) reference = ReadTracksOrThrow(options.Get("reference"));
  // The reference goes in as a pointer into the local optional, with null for none. The names
  // bound below refer into result, so result has to stay alive until the printing is done.
  const TrackTableScores result = ScoreTrackTable(table, cameras, views, reference ? &*reference : nullptr, tolerance);
  const TrackScores& scores = result.scores;
  const std::optional<ReferenceRecall>& recall = result.recall;
  const int referenceTracks = result.referenceInFile;

  if (options.Given("json")) {
    // ordered_json prints the keys in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json json;
    json["views"] = views;
    json["tracks_in_file"] = table.tracks.size();
    json["tracks"] = scores.tracks;
    // Starting from an explicit object makes an empty table of lengths print as {} and not as
    // null. JSON keys are strings, so 12 tracks of length 3 become "3": 12.
    nlohmann::ordered_json byLength = nlohmann::ordered_json::object();
    for (const auto& [length, count] : scores.byLength) byLength[std::to_string(length)] = count;
    json["by_length"] = byLength;
    json["at_least_5_views"] = TracksWithAtLeast(scores, 5);
    json["triangulated"] = scores.triangulated;
    json["rms_px"] = {{"median", Number(scores.rmsMedian)}, {"p95", Number(scores.rms95)}, {"max", Number(scores.rmsMax)}};
    // Without a recall the "reference" key is left out altogether, so a reader of the JSON has to
    // test for its presence.
    if (recall) {
      json["reference"] = {{"tracks_in_file", referenceTracks},
                           {"tracks", recall->reference},
                           {"found", recall->found},
                           {"tolerance_px", tolerance}};
    }
    std::cout << json.dump(2) << "\n";
    return 0;
  }
  std::ostringstream out;
  // Views are counted from 0, so 5 scored views print as "views 0-4". The first number is the
  // tracks that were scored, the one in brackets the tracks the file holds.
  out << "Tracks: " << scores.tracks << " with two or more of views 0-" << views - 1 << " (" << table.tracks.size()
      << " in the file)\nBy length:";
  // The comma after each count leads on to the closing figure: 10 tracks of length 2 and 4 of
  // length 3 give "By length: 2: 10, 3: 4, 5 or more: 0".
  for (const auto& [length, count] : scores.byLength) out << " " << length << ": " << count << ",";
  out << " 5 or more: " << TracksWithAtLeast(scores, 5) << "\n";
  out << "Reprojection RMS (" << scores.triangulated << " triangulated): median " << Pixels(scores.rmsMedian)
      << ", 95th percentile " << Pixels(scores.rms95) << ", max " << Pixels(scores.rmsMax) << "\n";
  if (recall) {
    out << "Reference: " << recall->found << " of " << recall->reference << " tracks found again (within "
        << tolerance << " px in two or more shared views; " << referenceTracks << " in the file)\n";
  }
  std::cout << out.str();
  return 0;
}

// Built during static initialisation, which hands over the name, the summary and the function
// without a call from this file. The unnamed namespace lets other command files use the same
// variable name.
const CommandRegistrar registrar({"eval-tracks", "the scores of a track file, and the reference tracks it finds again",
                                  RunEvalTracks});

}  // namespace
}  // namespace tessaly::cli
