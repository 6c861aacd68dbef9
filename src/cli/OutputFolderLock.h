#pragma once
// The output folder of a command that writes several files (run, tracks, export), held by one job at a
// time: a second job given the same folder is refused at once instead of mixing its files in.

#include <string>

#include "files/FolderLock.h"

namespace tessaly::cli {

// Creates the folder if needed and locks it for as long as the returned lock lives; throws InputError
// naming the folder when another job holds it or it cannot be made or locked.
[[nodiscard]] FolderLock LockOutputFolderOrThrow(const std::string& folder);

}  // namespace tessaly::cli
