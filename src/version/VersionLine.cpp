/*
 * Builds the version line; the commit's first character decides whether the parenthesis appears.
 */
#include "version/BuildVersion.h"

namespace tessaly {

std::string VersionLine(const std::string& program) {
  std::string line = program + " " + ToolVersion();
  if (*ToolCommit()) line += std::string(" (commit ") + ToolCommit() + ")";
  return line + "\n";
}

}  // namespace tessaly
