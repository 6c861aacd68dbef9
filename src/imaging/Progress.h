#pragma once
// Long work says how far it has come. The work counts finished units with a ProgressCounter; the program
// installs one sink for the process (the command line prints to stderr, and only when a step takes more
// than a few seconds). Without a sink, counting costs an atomic add per chunk of work.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace tessaly {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // fraction in [0, 1] of the named step; called from any thread, one call at a time.
  virtual void Report(const std::string& step, double fraction) = 0;
};

// The sink of the process (not owned; nullptr: none).
void SetProgressSink(ProgressSink* sink);

// Counts the finished units of one step and passes the fraction on; safe to use from several threads.
class ProgressCounter {
 public:
  ProgressCounter(std::string step, long long total);
  void Add(long long done);

 private:
  std::string m_step;
  long long m_total;
  std::atomic<long long> m_done{0};
};

// A sink that writes a line "<step>: 45 % (6 s)" through `write` once a step has run for `delay`
// seconds, then at most every `interval` seconds, and once at its end if it wrote before. `seconds`
// is the clock (steady, in seconds).
class DelayedProgressPrinter : public ProgressSink {
 public:
  DelayedProgressPrinter(std::function<void(const std::string&)> write, std::function<double()> seconds,
                         double delay = 3, double interval = 2);
  void Report(const std::string& step, double fraction) override;

 private:
  std::function<void(const std::string&)> m_write;
  std::function<double()> m_seconds;
  double m_delay, m_interval;
  std::string m_step;
  double m_start = 0, m_lastLine = 0;
  bool m_wrote = false;
};

}  // namespace tessaly
