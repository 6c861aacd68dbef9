#include "files/SequenceListFile.h"

#include <filesystem>
#include <sstream>

#include "files/TextScanner.h"

namespace tessaly {

namespace {
std::string Resolve(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path(name);
  return (path.is_absolute() ? path : folder / path).lexically_normal().string();
}
}  // namespace

FileResult<std::vector<SequenceView>> ReadSequenceList(const std::string& path) {
  FileResult<std::vector<SequenceView>> result;
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::istringstream lines(content);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.empty()) continue;
    if (fields.size() != 2) {
      result.error = path + ": line " + std::to_string(number) + ": expected 'IMAGE CAMERA.P', found " +
                     std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields");
      return result;
    }
    result.value.push_back({Resolve(folder, fields[0]), Resolve(folder, fields[1])});
  }
  return result;
}

}  // namespace tessaly
