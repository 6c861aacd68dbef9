/*
 * Creates the output folder before locking it, and hands the held lock to the caller or throws
 * InputError.
 */
#include "cli/OutputFolderLock.h"

#include "cli/Command.h"
#include "cli/PictureFiles.h"

namespace tessaly::cli {

FolderLock LockOutputFolderOrThrow(const std::string& folder) {
  MakeFolderOrThrow(folder);
  FolderLock lock(folder);
  if (!lock.Locked()) throw InputError(lock.Error());
  return lock;
}

}  // namespace tessaly::cli
