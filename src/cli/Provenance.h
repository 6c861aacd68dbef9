#pragma once
// Where a result came from: the tool's version and commit, the full command line, and the size and
// SHA-256 of every input file, so that a published figure can be traced to its inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/Sha256.h"

namespace tessaly::cli {

// One input of a job, as its report names it.
struct InputFile {
  std::string name;
  std::string path;
  // The bound its reader keeps: a larger file was not read whole, so its digest is not taken.
  std::uint64_t byteLimit = UINT64_MAX;
  // What its reader read, when the reader kept it (a pipe cannot be read a second time).
  std::optional<FileDigest> digest;
};

// The "provenance" object of report.json for the input files. A file that cannot be read any more (or
// is no regular file, or is larger than its bound) gets null size and digest, and a warning on stderr;
// nothing here waits on a pipe or reads a device.
nlohmann::ordered_json ProvenanceJson(const std::vector<InputFile>& inputFiles);
// The same for inputs given as (name, path), read without a bound.
nlohmann::ordered_json ProvenanceJson(const std::vector<std::pair<std::string, std::string>>& inputFiles);

}  // namespace tessaly::cli
