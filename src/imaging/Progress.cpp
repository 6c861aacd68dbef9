/*
 * Passes the progress of running steps to one process-wide sink. A counter adds to its own atomic
 * total, then reports the fraction under a shared mutex, so the printer's state needs no lock of
 * its own.
 */
#include "imaging/Progress.h"

#include <cstdio>

namespace tessaly {

namespace {
std::mutex g_sinkMutex;
ProgressSink* g_sink = nullptr;
}  // namespace

// The lock waits out a running Report, so the previous sink is no longer called once this returns.
void SetProgressSink(ProgressSink* sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = sink;
}

ProgressCounter::ProgressCounter(std::string step, long long total) : m_step(std::move(step)), m_total(total) {
  Add(0);
}

void ProgressCounter::Add(long long done) {
  const long long now = m_done += done;
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink) g_sink->Report(m_step, m_total > 0 ? static_cast<double>(now) / static_cast<double>(m_total) : 1.0);
}

DelayedProgressPrinter::DelayedProgressPrinter(std::function<void(const std::string&)> write,
                                               std::function<double()> seconds, double delay, double interval)
    : m_write(std::move(write)), m_seconds(std::move(seconds)), m_delay(delay), m_interval(interval) {}

void DelayedProgressPrinter::Report(const std::string& step, double fraction) {
  const double now = m_seconds();
  // A fraction of 0 restarts the clock even under the same name, as a new counter with a positive
  // total sends it.
  if (step != m_step || fraction <= 0) {
    m_step = step;
    m_start = now;
    m_wrote = false;
  }
  const bool finished = fraction >= 1;
  // With delay 3 and interval 2, reports at 1, 3, 4 and 5 s write at 3 and 5.
  const bool due = m_wrote ? now - m_lastLine >= m_interval : now - m_start >= m_delay;
  if (!(due || (finished && m_wrote))) return;
  if (finished && !m_wrote && !due) return;
  char line[96];
  std::snprintf(line, sizeof line, ": %.0f %% (%.0f s)", 100 * (fraction < 1 ? fraction : 1.0), now - m_start);
  m_write(step + line);
  m_wrote = true;
  m_lastLine = now;
  if (finished) m_wrote = false, m_step.clear();
}

}  // namespace tessaly
