/*
 * Rebuilds a run from its folder: report.json gives the input paths, then the match files give the
 * matches. The whole-pixel matches are read first even when a sub-pixel file exists, because their
 * count is checked against it. A match file that fails or stops early ends in InputError, so no
 * partly read list is returned.
 */
#include "cli/RunFolder.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "files/MatchFile.h"
#include "files/SubpixelMatchFile.h"

namespace tessaly::cli {

RunFolder ReadRunFolder(const std::string& folder) {
  RunFolder run;
  run.folder = folder;
  const std::string reportPath = folder + "/report.json";
  std::ifstream reportFile(reportPath);
  if (!reportFile) throw InputError(reportPath + ": cannot open the file (is " + folder + " the folder of a finished run?)");
  nlohmann::json report;
  try {
    reportFile >> report;
  } catch (const nlohmann::json::exception& failure) {
    throw InputError(reportPath + ": not a report of a run (" + failure.what() + ")");
  }
  const nlohmann::json inputs = report.value("inputs", nlohmann::json::object());
  // On a const object operator[] needs the key to exist, so contains is asked first. A missing or
  // non-string entry becomes an empty path.
  auto path = [&](const char* name) {
    return inputs.contains(name) && inputs[name].is_string() ? inputs[name].get<std::string>() : std::string();
  };
  for (const char* name : {"image1", "image2", "image3"}) run.imagePaths.push_back(path(name));
  // camera1 alone decides: without it cameraPaths stays empty, with it there are three entries,
  // blank where camera2 or camera3 is absent.
  if (!path("camera1").empty()) {
    for (const char* name : {"camera1", "camera2", "camera3"}) run.cameraPaths.push_back(path(name));
  }
  run.fundamentalPath = path("fm");

  FileResult<MatchFileContents> contents = ReadMatchFile(folder + "/matches.matches");
  if (!contents.Ok()) throw InputError(contents.error);
  if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
  for (const Match& m : contents.value.matches) run.matches.emplace_back(m);
  const std::string subpixelPath = folder + "/matches-subpixel.txt";
  // A file that does not open leaves the whole-pixel matches in place and subpixel false.
  if (std::ifstream(subpixelPath)) {
    FileResult<SubpixelMatchFileContents> refinedFile = ReadSubpixelMatchFile(subpixelPath);
    if (!refinedFile.Ok()) throw InputError(refinedFile.error);
    if (!refinedFile.value.stoppedEarly.empty()) throw InputError(refinedFile.value.stoppedEarly);
    std::vector<SubpixelMatch>& refined = refinedFile.value.matches;
    if (refined.size() != run.matches.size()) {
      throw InputError(subpixelPath + ": holds " + std::to_string(refined.size()) + " records, matches.matches " +
                       std::to_string(run.matches.size()));
    }
    run.matches = std::move(refined);
    run.subpixel = true;
  }
  return run;
}

}  // namespace tessaly::cli
