#include "cli/Provenance.h"

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "files/Sha256.h"
#include "version/BuildVersion.h"

namespace tessaly::cli {

nlohmann::ordered_json ProvenanceJson(const std::vector<std::pair<std::string, std::string>>& inputFiles) {
  nlohmann::ordered_json json;
  json["version"] = ToolVersion();
  json["commit"] = *ToolCommit() ? nlohmann::ordered_json(ToolCommit()) : nlohmann::ordered_json(nullptr);
  json["command_line"] = CommandLine();
  json["input_files"] = nlohmann::ordered_json::array();
  for (const auto& [name, path] : inputFiles) {
    nlohmann::ordered_json file;
    file["input"] = name;
    file["path"] = path;
    std::string error;
    if (const std::optional<FileDigest> digest = DigestFile(path, &error)) {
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

}  // namespace tessaly::cli
