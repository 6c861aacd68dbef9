#include "cli/TripletProgress.h"

#include <unistd.h>

namespace tessaly::cli {

TripletProgress::TripletProgress(int total, std::FILE* stream)
    : m_total(total), m_stream(stream), m_terminal(isatty(fileno(stream)) != 0),
      m_start(std::chrono::steady_clock::now()) {}

void TripletProgress::Finished(const TripletRecord& r) {
  ++m_done;
  const int matches = r.matchesAfterFilter ? *r.matchesAfterFilter : r.matchesBeforeFilter;
  if (!m_terminal) {
    std::fprintf(m_stream, "triplet %d of %d (views %d %d %d): %d matches, %.2f s\n", m_done, m_total, r.views[0],
                 r.views[1], r.views[2], matches, r.totalMilliseconds / 1000);
    std::fflush(m_stream);
    return;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  const double left = elapsed / m_done * (m_total - m_done);
  std::fprintf(m_stream, "\rtriplets: %d of %d done, about %.0f s left   ", m_done, m_total, left);
  std::fflush(m_stream);
}

void TripletProgress::Close() {
  if (m_terminal && m_done > 0) std::fprintf(m_stream, "\n");
}

}  // namespace tessaly::cli
