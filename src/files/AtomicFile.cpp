#include "files/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tessaly {

namespace {

std::string Reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// Writes all of content to fd; false with errno set on failure.
bool WriteAll(int fd, std::string_view content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// Writes every piece to fd; false with errno set on failure. `total` counts the bytes written.
bool WriteAll(int fd, const ContentPieces& next, size_t& total) {
  total = 0;
  for (std::string_view piece = next(); !piece.empty(); piece = next()) {
    if (!WriteAll(fd, piece)) return false;
    total += piece.size();
  }
  return true;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor a name of the process's own streams stands for: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N. Written through that descriptor, so a shell's redirection (a file
// opened for appending, a pipe, a terminal) is honoured as it is.
int OwnStream(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string start = prefix;
    if (path.compare(0, start.size(), start) != 0 || path.size() == start.size()) continue;
    const std::string digits = path.substr(start.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

// Follows symbolic links from path to the name they finally lead to, which need not exist yet.
// Returns false (errno set) on a loop or an unreadable link.
bool FinalTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<size_t>(n));
    target = (!link.empty() && link[0] == '/') ? link : Folder(target) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// Writes into an existing file of several names (hard links) in place, so that every name sees the new
// content; unlike a rename this is not atomic.
bool WriteInPlace(const std::string& path, const ContentPieces& next, std::string& what) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    what = "cannot open the file for writing" + Reason(errno);
    return false;
  }
  size_t total = 0;
  const bool ok = WriteAll(fd, next, total) && ::ftruncate(fd, static_cast<off_t>(total)) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !ok) {
    what = "cannot write the file" + Reason(ok ? errno : saved);
    return false;
  }
  return true;
}

// Streams content into a pipe, a character device or an open descriptor of the process.
bool WriteStream(int fd, const ContentPieces& next, std::string& what) {
  size_t total = 0;
  if (!WriteAll(fd, next, total)) {
    what = "cannot write" + Reason(errno);
    return false;
  }
  return true;
}

// The temporary name beside target: its name (cut to fit the file-name limit even when the target's
// is at it) followed by ".tmp-XXXXXX", which mkstemp fills.
std::string TemporaryPattern(const std::string& target) {
  return Folder(target) + "/" + BaseName(target).substr(0, 64) + ".tmp-XXXXXX";
}

// Fills a new file that then replaces target: write(fd, temp name, what) puts the content in.
using TemporaryWriter = std::function<bool(int fd, const std::string& temp, std::string& what)>;

bool ReplaceAtomically(const std::string& target, const struct stat* existing, const TemporaryWriter& write,
                       std::string& what) {
  std::string temp = TemporaryPattern(target);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    what = "cannot create a temporary file in " + Folder(target) + Reason(errno);
    return false;
  }
  if (!write(fd, temp, what)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  if (existing) {
    // The replaced file keeps its permissions and, where the process may set them, its owner and group.
    ::fchmod(fd, existing->st_mode & 07777);
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    ::fchmod(fd, existing->st_mode & 07777);  // a change of owner may clear set-id bits
  } else {
    // mkstemp creates the file 0600; give it the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    what = "cannot write the file" + Reason(saved);
    return false;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    what = "cannot write the file" + Reason(saved);
    return false;
  }
  return true;
}

// Content given piece by piece, into the temporary file's descriptor.
TemporaryWriter WritePieces(const ContentPieces& next) {
  return [&next](int fd, const std::string&, std::string& what) {
    size_t total = 0;
    if (WriteAll(fd, next, total)) return true;
    what = "cannot write the file" + Reason(errno);
    return false;
  };
}

// Content a library writes by name; what it leaves beside the name (a journal) goes with a failure.
TemporaryWriter FillByName(const FileFiller& fill) {
  return [&fill](int, const std::string& temp, std::string& what) {
    std::string reason;
    if (fill(temp, &reason)) return true;
    ::unlink((temp + "-journal").c_str());
    what = "cannot write the file (" + reason + ")";
    return false;
  };
}

// The file a killed write left: the stem, ".tmp-", six characters of mkstemp, maybe "-journal".
bool IsTemporaryOf(const std::string& name, const std::string& stem) {
  const std::string start = stem + ".tmp-";
  if (name.compare(0, start.size(), start) != 0) return false;
  std::string rest = name.substr(start.size());
  const std::string journal = "-journal";
  if (rest.size() == 6 + journal.size() && rest.compare(6, journal.size(), journal) == 0) rest.resize(6);
  if (rest.size() != 6) return false;
  for (const char c : rest) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void RemoveStaleTemporariesBeside(const std::string& name) {
  const std::string folder = Folder(name), stem = BaseName(name).substr(0, 64);
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsTemporaryOf(entry->d_name, stem)) stale.push_back(folder + "/" + entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& file : stale) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(file.c_str());
  }
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
  bool given = false;
  return WriteFileAtomically(
      path,
      [&]() {
        if (given) return std::string_view();
        given = true;
        return content;
      },
      error);
}

bool WriteFileAtomically(const std::string& path, const ContentPieces& content, std::string* error) {
  std::string what;
  auto fail = [&](const std::string& message) {
    if (error) *error = path + ": " + message;
    return false;
  };

  if (const int own = OwnStream(path); own >= 0) {
    if (!WriteStream(own, content, what)) return fail(what);
    return true;
  }

  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return fail("is a folder; give the name of a file");
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      // A pipe with no reader would block for ever: refuse it instead.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENXIO) return fail("no program is reading from this pipe");
        return fail("cannot open for writing" + Reason(errno));
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      const bool ok = WriteStream(fd, content, what);
      ::close(fd);
      return ok ? true : fail(what);
    }
    if (!S_ISREG(info.st_mode)) {
      return fail(std::string("is ") + (S_ISBLK(info.st_mode) ? "a block device" : S_ISSOCK(info.st_mode) ? "a socket" : "a special file") +
                  ", not a file this tool writes");
    }
  } else if (errno != ENOENT) {
    return fail("cannot write the file" + Reason(errno));
  }

  // A regular file or a new name: replace the name that symbolic links finally lead to, in its own
  // folder, so that the links stay links.
  std::string target;
  if (!FinalTarget(path, target)) return fail("cannot follow the symbolic link" + Reason(errno));
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && info.st_nlink > 1) {
    if (!WriteInPlace(target, content, what)) return fail(what);
    return true;
  }
  if (!ReplaceAtomically(target, exists ? &info : nullptr, WritePieces(content), what)) return fail(what);
  return true;
}

bool WriteFileAtomicallyByName(const std::string& path, const FileFiller& fill, std::string* error) {
  std::string target;
  struct stat info {};
  const bool replaceable = OwnStream(path) < 0 && FinalTarget(path, target) &&
                           (::stat(target.c_str(), &info) == 0 ? S_ISREG(info.st_mode) && info.st_nlink == 1
                                                               : errno == ENOENT);
  if (replaceable) {
    std::string what;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (ReplaceAtomically(target, exists ? &info : nullptr, FillByName(fill), what)) return true;
    if (error) *error = path + ": " + what;
    return false;
  }
  // A stream, a file of several names, or a name this writer refuses: the content is made in a
  // temporary file of its own and handed to the writer of pieces, which treats every kind of name.
  const char* folder = std::getenv("TMPDIR");
  std::string temp = std::string(folder && *folder ? folder : "/tmp") + "/tessaly.tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    if (error) *error = path + ": cannot create a temporary file" + Reason(errno);
    return false;
  }
  std::string what;
  bool ok = FillByName(fill)(fd, temp, what);
  if (!ok) {
    if (error) *error = path + ": " + what;
  } else {
    ::lseek(fd, 0, SEEK_SET);
    std::string buffer(1 << 20, '\0');
    int readError = 0;
    ok = WriteFileAtomically(
        path,
        [&]() {
          ssize_t n;
          do {
            n = ::read(fd, buffer.data(), buffer.size());
          } while (n < 0 && errno == EINTR);
          if (n < 0) readError = errno;
          return std::string_view(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
        },
        error);
    if (ok && readError != 0) {
      ok = false;
      if (error) *error = path + ": cannot read back the temporary file" + Reason(readError);
    }
  }
  ::close(fd);
  ::unlink(temp.c_str());
  return ok;
}

void RemoveStaleTemporaries(const std::string& path) {
  // Beside the final target, where writes put them, and beside the name itself, where a link's were
  // put by a writer that did not follow links.
  std::string target;
  if (FinalTarget(path, target) && target != path) RemoveStaleTemporariesBeside(target);
  RemoveStaleTemporariesBeside(path);
}

}  // namespace tessaly
