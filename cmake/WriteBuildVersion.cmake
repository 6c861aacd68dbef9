# Run at every build (cmake -P): writes OUTPUT, a source file holding the version and the git commit of
# the source tree, and rewrites it only when they changed. Without git, or outside a checkout of this
# source tree, the commit is empty; the build never fails for it.
#   -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=...
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE toplevel RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # Only this source tree's own checkout counts, not a repository it happens to be unpacked in.
  if(NOT failed AND toplevel)
    get_filename_component(toplevel "${toplevel}" REALPATH)
    get_filename_component(source "${SOURCE_DIR}" REALPATH)
  endif()
  if(NOT failed AND toplevel STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD
      WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE commit RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
      set(commit "")
    else()
      # Tracked files changed since the commit: the build is not that commit.
      execute_process(COMMAND "${GIT_EXECUTABLE}" status --porcelain --untracked-files=no
        WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND changes)
        string(APPEND commit "-modified")
      endif()
    endif()
  endif()
endif()
set(text "// Written by cmake/WriteBuildVersion.cmake at build time.\n#include \"version/BuildVersion.h\"\n\nnamespace tessaly {\n\nconst char* ToolVersion() { return \"${VERSION}\"; }\nconst char* ToolCommit() { return \"${commit}\"; }\n\n}  // namespace tessaly\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
