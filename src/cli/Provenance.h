#pragma once
// Where a result came from: the tool's version and commit, the full command line, and the size and
// SHA-256 of every input file, so that a published figure can be traced to its inputs.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::cli {

// The "provenance" object of report.json for the input files given as (name, path). A file that cannot
// be read any more gets null size and digest, and a warning on stderr.
nlohmann::ordered_json ProvenanceJson(const std::vector<std::pair<std::string, std::string>>& inputFiles);

}  // namespace tessaly::cli
