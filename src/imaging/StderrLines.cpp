/*
 * Serializes whole-text writes to file descriptor 2 behind one process-wide mutex.
 */
#include "imaging/StderrLines.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace tessaly {

void WriteToStderr(const std::string& text) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  std::fflush(stderr);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(2, text.data() + done, text.size() - done);
    // A short write continues from `done`; an error drops the rest.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace tessaly
