/*
 * Points descriptor 2 at /dev/null while at least one active QuietLibraryOutput lives. A shared
 * count under one mutex lets the first redirect and the last restore, and WriteToStderr uses the
 * saved descriptor meanwhile.
 */
#include "imaging/QuietLibraryOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tessaly {

namespace {
std::mutex g_mutex;
bool g_quiet = true;
int g_users = 0;
int g_savedStderr = -1;
}  // namespace

void SetLibraryOutputQuiet(bool quiet) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_quiet = quiet;
}

void WriteToStderr(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fflush(stderr);
  const int fd = g_users > 0 && g_savedStderr >= 0 ? g_savedStderr : 2;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

QuietLibraryOutput::QuietLibraryOutput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_quiet) return;
  // Remembered per object, so the destructor keeps the count balanced if g_quiet changes in
  // between.
  m_active = true;
  if (g_users++ > 0) return;
  std::fflush(stderr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  g_savedStderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (null >= 0 && g_savedStderr >= 0) ::dup2(null, 2);
  if (null >= 0) ::close(null);
}

QuietLibraryOutput::~QuietLibraryOutput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!m_active || --g_users > 0) return;
  // Text still buffered belongs to the quiet period: flushed before descriptor 2 is restored, it
  // goes where that still points.
  std::fflush(stderr);
  if (g_savedStderr >= 0) {
    ::dup2(g_savedStderr, 2);
    ::close(g_savedStderr);
    g_savedStderr = -1;
  }
}

}  // namespace tessaly
