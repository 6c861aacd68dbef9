#include "pipeline/ExportFolder.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "files/AtomicFile.h"
#include "files/ColmapTextModel.h"
#include "pipeline/InputError.h"

namespace tessaly {

namespace {

// Every SQLite database starts with these 16 bytes; a file without them is not a database we wrote.
constexpr char kSqliteHeader[] = "SQLite format 3";

bool IsSqliteDatabase(const std::string& path) {
  char header[sizeof kSqliteHeader] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(header, sizeof header) && std::memcmp(header, kSqliteHeader, sizeof header) == 0;
}

// What is under a name (links followed): false when nothing is.
bool StatOrThrow(const std::string& path, struct stat& info) {
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw InputError(path + ": cannot look at it (" + std::strerror(errno) + ")");
}

std::string ModelFile(const std::string& out, int k) { return out + "/sparse/" + kColmapTextModelFiles[k]; }

}  // namespace

void CheckColmapExportTargetsOrThrow(const std::string& out, bool model, bool overwrite) {
  const std::string database = out + "/database.db";
  struct stat info {};
  if (StatOrThrow(database, info)) {
    if (S_ISDIR(info.st_mode)) {
      throw InputError(database + ": is a folder, which the export does not replace (move it, or give another --out)");
    }
    if (!overwrite) throw InputError(database + ": a database is there already (give --overwrite to replace it)");
    if (!S_ISREG(info.st_mode) || !IsSqliteDatabase(database)) {
      throw InputError(database + ": is not a database, so not an earlier export; the export does not replace it");
    }
  }
  const std::string sparse = out + "/sparse";
  if (StatOrThrow(sparse, info) && !S_ISDIR(info.st_mode)) {
    throw InputError(sparse + ": is a file, where the export puts the folder of its model");
  }
  if (!model) return;
  for (int k = 0; k < 3; ++k) {
    const std::string file = ModelFile(out, k);
    if (!StatOrThrow(file, info)) continue;
    if (!S_ISREG(info.st_mode)) throw InputError(file + ": is not a file, so not an earlier export; the export does not replace it");
    if (!overwrite) throw InputError(file + ": a model is there already (give --overwrite to replace it)");
  }
}

void ClearEarlierColmapExport(const std::string& out, bool model, bool overwrite) {
  RemoveStaleTemporaries(out + "/database.db");
  for (int k = 0; k < 3; ++k) RemoveStaleTemporaries(ModelFile(out, k));
  if (model || !overwrite) return;
  // Only regular files of the model's names: a link leads to a file this export did not make.
  bool removed = false;
  for (int k = 0; k < 3; ++k) {
    struct stat info {};
    const std::string file = ModelFile(out, k);
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(file.c_str()) != 0) {
      throw InputError(file + ": cannot remove the earlier export's model (" + std::strerror(errno) + ")");
    }
    removed = true;
  }
  if (removed) ::rmdir((out + "/sparse").c_str());  // only when empty: anything else in it stays
}

}  // namespace tessaly
