#pragma once
// The version of this build, for `--version` and the provenance of what the programs write. Defined in
// a source file that the build writes (cmake/WriteBuildVersion.cmake), linked into the programs only.

#include <string>

namespace tessaly {

const char* ToolVersion();  // the project's version, e.g. "1.0.0"
// The git commit the sources were built from, with "-modified" when tracked files differed from it;
// empty when they were not built from a git checkout.
const char* ToolCommit();

// What `PROGRAM --version` prints: "tessaly-cli 1.0.0 (commit 0123abcd...)", without the commit part
// when there is none; one line, with its newline.
std::string VersionLine(const std::string& program);

}  // namespace tessaly
