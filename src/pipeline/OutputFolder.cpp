#include "pipeline/OutputFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "pipeline/InputError.h"

namespace tessaly {

void MakeFolderOrThrow(const std::string& path) {
  std::error_code failure;
  if (std::filesystem::exists(path, failure) && !std::filesystem::is_directory(path, failure)) {
    throw InputError(path + ": is a file, not a folder");
  }
  std::filesystem::create_directories(path, failure);
  if (failure || !std::filesystem::is_directory(path)) {
    throw InputError(path + ": cannot create the folder" + (failure ? " (" + failure.message() + ")" : ""));
  }
}

void RemoveFileOrThrow(const std::string& path) {
  // ENOTDIR: a part of the path is a file, so there is nothing to remove; the folder's check says so.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    throw InputError(path + ": cannot remove the file (" + std::strerror(errno) + ")");
  }
}

FolderLock LockOutputFolderOrThrow(const std::string& folder) {
  MakeFolderOrThrow(folder);
  FolderLock lock(folder);
  if (!lock.Locked()) throw InputError(lock.Error());
  return lock;
}

}  // namespace tessaly
