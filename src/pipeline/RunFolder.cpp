/*
 * Reads a finished run's folder back from its JSON report and match files. ReadRunFolder takes the
 * paths from the report first, then the whole-pixel matches, whose number the refined records must
 * equal. Recorded paths pass through ResolveRecordedPath, since the report holds a replacement for
 * bytes that are not UTF-8. The run's readers throw InputError on a bad file, while
 * RecordedSequenceList answers with an empty string.
 */
#include "pipeline/RunFolder.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "files/MatchFile.h"
#include "files/SubpixelMatchFile.h"
#include "files/TextScanner.h"
#include "pipeline/InputError.h"

namespace tessaly {

namespace {
// U+FFFD in UTF-8, what the reports hold in place of each byte that is not UTF-8.
const char kReplacement[] = "\xEF\xBF\xBD";
}  // namespace

// The dump keeps JSON's quotes and escapes, so the result serves for comparing with another
// RecordedText, not for opening a file.
std::string RecordedText(const std::string& path) {
  return nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ResolveRecordedPath(const std::string& recorded) {
  if (recorded.find(kReplacement) == std::string::npos) return recorded;
  namespace fs = std::filesystem;
  fs::path resolved;
  for (const fs::path& component : fs::path(recorded)) {
    if (component.string().find(kReplacement) == std::string::npos) {
      resolved /= component;
      continue;
    }
    const std::string wanted = RecordedText(component.string());
    std::string found;
    int matching = 0;
    std::error_code failure;
    // Earlier components are already resolved to their real bytes, so the folder can be opened.
    // For a relative path "." is only searched and does not enter the result.
    const fs::path folder = resolved.empty() ? fs::path(".") : resolved;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
      const std::string name = entry->path().filename().string();
      if (RecordedText(name) == wanted) found = name, ++matching;
    }
    // Two names can be recorded alike: the bytes 61 E9 and 61 E8 both become "a" and U+FFFD, so
    // matching is 2 and neither can be preferred. A folder that cannot be opened leaves matching
    // at 0.
    if (matching != 1) return recorded;
    resolved /= found;
  }
  return resolved.string();
}

nlohmann::json ReadRunReport(const std::string& folder) {
  const std::string path = folder + "/report.json";
  std::string content, error;
  if (!ReadWholeFile(path, content, error)) throw InputError(error + " (is " + folder + " the folder of a finished run?)");
  // With exceptions off, bad JSON gives a discarded value instead of a parse error, and the check
  // below turns it into an InputError.
  nlohmann::json report = nlohmann::json::parse(content, nullptr, false);
  if (report.is_discarded() || !report.is_object()) throw InputError(path + ": not a report of 'tessaly-cli run'");
  return report;
}

std::vector<Match> ReadRunMatches(const std::string& folder) {
  FileResult<MatchFileContents> contents = ReadMatchFile(folder + "/matches.matches");
  if (!contents.Ok()) throw InputError(contents.error);
  if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
  return std::move(contents.value.matches);
}

std::vector<SubpixelMatch> ReadRunRefinedMatches(const std::string& folder, size_t count) {
  const std::string path = folder + "/matches-subpixel.txt";
  FileResult<SubpixelMatchFileContents> refined = ReadSubpixelMatchFile(path);
  if (!refined.Ok()) throw InputError(refined.error + " (was the run made with --subpixel?)");
  if (!refined.value.stoppedEarly.empty()) throw InputError(refined.value.stoppedEarly);
  if (refined.value.matches.size() != count) {
    throw InputError(path + ": " + std::to_string(refined.value.matches.size()) + " records for " +
                     std::to_string(count) + " matches in matches.matches");
  }
  return std::move(refined.value.matches);
}

RunFolder ReadRunFolder(const std::string& folder) {
  RunFolder run;
  run.folder = folder;
  const nlohmann::json report = ReadRunReport(folder);
  const nlohmann::json inputs = report.value("inputs", nlohmann::json::object());
  auto path = [&](const char* name) {
    // contains is false when inputs is not an object, and it must come first because the const
    // operator[] needs the key to exist.
    return inputs.contains(name) && inputs[name].is_string() ? ResolveRecordedPath(inputs[name].get<std::string>())
                                                              : std::string();
  };
  for (const char* name : {"image1", "image2", "image3"}) run.imagePaths.push_back(path(name));
  // camera1 decides for all three: without it cameraPaths stays empty, with it a missing camera2
  // or camera3 enters as an empty string.
  if (!path("camera1").empty()) {
    for (const char* name : {"camera1", "camera2", "camera3"}) run.cameraPaths.push_back(path(name));
  }
  run.fundamentalPath = path("fm");

  const std::vector<Match> matches = ReadRunMatches(folder);
  // Whole pixels are used only when the file cannot be opened; one that opens but is damaged or
  // has another count throws.
  if (std::ifstream(folder + "/matches-subpixel.txt")) {
    run.matches = ReadRunRefinedMatches(folder, matches.size());
    run.subpixel = true;
  } else {
    for (const Match& m : matches) run.matches.emplace_back(m);
  }
  return run;
}

std::string RecordedSequenceList(const std::string& folder) {
  std::string content, error;
  if (!ReadWholeFile(folder + "/report.json", content, error)) return {};
  const nlohmann::json report = nlohmann::json::parse(content, nullptr, false);
  // This also catches a failed parse, whose discarded value is not an object.
  if (!report.is_object()) return {};
  const auto inputs = report.find("inputs");
  if (inputs == report.end() || !inputs->is_object()) return {};
  const auto list = inputs->find("list");
  return list != inputs->end() && list->is_string() ? ResolveRecordedPath(list->get<std::string>()) : std::string();
}

}  // namespace tessaly
