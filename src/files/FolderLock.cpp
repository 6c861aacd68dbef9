#include "files/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace tessaly {

FolderLock::FolderLock(const std::string& folder) {
  const std::string path = folder + "/" + kFileName;
  // O_NOFOLLOW: the lock file is ours; a link planted under its name is not followed anywhere.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    m_error = folder + ": cannot lock the folder (" + std::strerror(errno) + ")";
    return;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    m_error = errno == EWOULDBLOCK ? folder + ": another job is writing into this folder; wait for it or give another --out"
                                   : folder + ": cannot lock the folder (" + std::strerror(errno) + ")";
    ::close(fd);
    return;
  }
  m_fd = fd;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(other.m_fd), m_error(std::move(other.m_error)) {
  other.m_fd = -1;
}

FolderLock::~FolderLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing the only descriptor releases the lock
}

}  // namespace tessaly
