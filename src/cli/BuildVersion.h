#pragma once
// The version of this build, for the provenance of what it writes. Defined in a source file that the
// build writes (cmake/WriteBuildVersion.cmake).

namespace tessaly::cli {

const char* ToolVersion();  // the project's version, e.g. "1.0.0"
// The git commit the sources were built from, with "-modified" when tracked files differed from it;
// empty when they were not built from a git checkout.
const char* ToolCommit();

}  // namespace tessaly::cli
