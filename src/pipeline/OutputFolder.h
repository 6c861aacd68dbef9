#pragma once
// The folders the commands write into, the same for every face: made when missing, files in them
// removed before a job writes them anew, and held by one job at a time.

#include <string>

#include "files/FolderLock.h"

namespace tessaly {

// Creates the folder and its parents if needed; throws InputError naming it on failure.
void MakeFolderOrThrow(const std::string& path);

// Removes a file if it is there; a file that is there and cannot be removed is an InputError.
void RemoveFileOrThrow(const std::string& path);

// The output folder of a job that writes several files (run, tracks, export): created if needed and
// locked for as long as the returned lock lives, so that a second job given the same folder is refused
// at once instead of mixing its files in. Throws InputError naming the folder when another job holds it
// or it cannot be made or locked.
[[nodiscard]] FolderLock LockOutputFolderOrThrow(const std::string& folder);

}  // namespace tessaly
