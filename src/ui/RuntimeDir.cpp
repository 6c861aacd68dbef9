#include "ui/RuntimeDir.h"

#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::ui {

namespace {

// A directory (not a link to one) that belongs to this user and that nobody else may enter.
bool IsPrivateDirectory(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 0077) == 0;
}

}  // namespace

std::string EnsurePrivateRuntimeDir() {
  const char* current = std::getenv("XDG_RUNTIME_DIR");
  if (current && *current) return std::string();
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string folder = base + "/tessaly-runtime-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);  // fails harmlessly when it exists; then it is checked below
  if (!IsPrivateDirectory(folder)) {
    // Someone else's folder, a link, or open to others: not ours to use or repair.
    std::vector<char> name(folder.begin(), folder.end());
    const std::string suffix = "-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return std::string();  // Qt then warns, as before
    folder = name.data();
  }
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  return folder;
}

}  // namespace tessaly::ui
