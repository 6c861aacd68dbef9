/*
 * Reports finished triplets, either as ordered lines or as one rewritten status line, depending on
 * whether the stream is a terminal. Finished changes the shared counters and the waiting map
 * without a lock, so calls must not overlap. Close comes last and prints what still waits.
 */
#include "cli/TripletProgress.h"

#include <unistd.h>

namespace tessaly::cli {

TripletProgress::TripletProgress(int total, std::FILE* stream)
    : m_total(total), m_stream(stream), m_terminal(isatty(fileno(stream)) != 0),
      m_start(std::chrono::steady_clock::now()) {}

void TripletProgress::Print(const TripletRecord& r) {
  const int matches = r.matchesAfterFilter ? *r.matchesAfterFilter : r.matchesBeforeFilter;
  std::fprintf(m_stream, "triplet %d (views %d %d %d) of triplets 0-%d: %d matches, %.2f s\n", r.triplet, r.views[0],
               r.views[1], r.views[2], m_total - 1, matches, r.totalMilliseconds / 1000);
}

void TripletProgress::Finished(const TripletRecord& r) {
  ++m_done;
  if (!m_terminal) {
    m_waiting.emplace(r.triplet, r);
    // Prints the unbroken run from the next number on: if 1 and 2 wait, the arrival of 0 releases
    // all three.
    for (auto next = m_waiting.find(m_nextToPrint); next != m_waiting.end(); next = m_waiting.find(m_nextToPrint)) {
      Print(next->second);
      m_waiting.erase(next);
      ++m_nextToPrint;
    }
    std::fflush(m_stream);
    return;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  // Mean time per triplet times those left: 3 of 12 after 30 s gives 90 s.
  const double left = elapsed / m_done * (m_total - m_done);
  std::fprintf(m_stream, "\rtriplets: %d of %d done, about %.0f s left   ", m_done, m_total, left);
  std::fflush(m_stream);
}

void TripletProgress::Close() {
  // Triplets after one that never finished (the job stopped on it) are said all the same.
  for (const auto& [triplet, record] : m_waiting) Print(record);
  m_waiting.clear();
  if (m_terminal && m_done > 0) std::fprintf(m_stream, "\n");
}

}  // namespace tessaly::cli
