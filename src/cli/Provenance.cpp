/*
 * Builds the JSON record of the tool, its command line and its input files. Digests already taken
 * by a reader are used as they are; the others are computed here by reading the file. An input
 * that cannot be digested costs a warning, not the report.
 */
#include "cli/Provenance.h"

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "files/Sha256.h"
#include "version/BuildVersion.h"

namespace tessaly::cli {

nlohmann::ordered_json ProvenanceJson(const std::vector<InputFile>& inputFiles) {
  nlohmann::ordered_json json;
  json["version"] = ToolVersion();
  // An empty commit string is recorded as null.
  json["commit"] = *ToolCommit() ? nlohmann::ordered_json(ToolCommit()) : nlohmann::ordered_json(nullptr);
  json["command_line"] = CommandLine();
  json["input_files"] = nlohmann::ordered_json::array();
  for (const InputFile& input : inputFiles) {
    nlohmann::ordered_json file;
    file["input"] = input.name;
    file["path"] = input.path;
    std::string error;
    std::optional<FileDigest> digest = input.digest;
    // The digest stays empty on failure, and error then holds the text of the warning.
    if (!digest) digest = DigestFile(input.path, &error, input.byteLimit);
    if (digest) {
      file["size"] = digest->size;
      file["sha256"] = digest->sha256;
    } else {
      PrintWarning(error + "; its size and digest are not recorded");
      file["size"] = nullptr;
      file["sha256"] = nullptr;
    }
    json["input_files"].push_back(std::move(file));
  }
  return json;
}

nlohmann::ordered_json ProvenanceJson(const std::vector<std::pair<std::string, std::string>>& inputFiles) {
  std::vector<InputFile> files;
  // The largest 64-bit value stands for no bound, and the empty digest makes the other overload
  // read the file.
  for (const auto& [name, path] : inputFiles) files.push_back({name, path, UINT64_MAX, std::nullopt});
  return ProvenanceJson(files);
}

}  // namespace tessaly::cli
