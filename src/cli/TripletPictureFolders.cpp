/*
 * Names the picture folder of a triplet and clears away those left by a longer earlier job.
 * TripletPictureFolder is the one source of the name, and the cleanup recognises a folder by
 * building its name again and comparing. A folder is deleted only if its number, its type and its
 * whole content fit.
 */
#include "cli/TripletPictureFolders.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "cli/Command.h"

namespace tessaly::cli {

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kPictureNames = {"corners-1.png", "corners-2.png", "matches-1-2.png", "matches-2-3.png"};

// The triplet number of a folder named "triplet-NNN" as TripletPictureFolder names it, or -1.
int TripletOfName(const std::string& name) {
  const std::string prefix = "triplet-";
  // Three to nine digits: the upper limit keeps the number within an int.
  if (name.size() < prefix.size() + 3 || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0) {
    return -1;
  }
  int t = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    t = 10 * t + (name[i] - '0');
  }
  // The round trip rejects extra zeros: "triplet-0007" gives 7, whose name is "triplet-007", so
  // the result is -1.
  return TripletPictureFolder("", t) == "/" + name ? t : -1;
}

// Whether the folder holds only our pictures, as regular files.
bool HoldsOnlyOurPictures(const fs::path& folder) {
  std::error_code failure;
  for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
    // is_regular_file follows links, so links are ruled out separately.
    if (!entry->is_regular_file(failure) || entry->is_symlink(failure) ||
        kPictureNames.count(entry->path().filename().string()) == 0) {
      return false;
    }
  }
  // A folder that cannot be read to its end counts as not ours; an empty one passes.
  return !failure;
}

}  // namespace

std::string TripletPictureFolder(const std::string& folder, int t) {
  char name[32];
  std::snprintf(name, sizeof name, "/triplet-%03d", t);
  return folder + name;
}

void RemoveStalePictureFolders(const std::string& folder, int written) {
  // Collected first and removed afterwards, so the directory does not change while it is being
  // walked.
  std::vector<fs::path> stale;
  std::error_code failure;
  for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
    const int t = TripletOfName(entry->path().filename().string());
    if (t >= written && !entry->is_symlink(failure) && entry->is_directory(failure) && HoldsOnlyOurPictures(entry->path())) {
      stale.push_back(entry->path());
    }
  }
  for (const fs::path& path : stale) {
    fs::remove_all(path, failure);
    if (failure) throw InputError(path.string() + ": cannot remove the pictures of an earlier job (" + failure.message() + ")");
  }
}

}  // namespace tessaly::cli
