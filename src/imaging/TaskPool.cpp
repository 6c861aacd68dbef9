/*
 * Derives the process's thread budget from the core count and TESSALY_THREADS, and runs queued
 * tasks on a fixed set of threads. Submit puts a task in a queue guarded by m_mutex, and Serve,
 * the loop of each pool thread, takes tasks from the front and runs them. A thread-local flag set
 * in Serve makes WorkerCount answer 1 there. The interruption check is a separate process-wide
 * function pointer.
 */
#include <atomic>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "imaging/ParallelChunks.h"
#include "imaging/StderrLines.h"
#include "imaging/TaskPool.h"

namespace tessaly {

namespace {
// Set on the threads of a TaskPool.
thread_local bool t_insideTask = false;

int ReadThreadBudget() {
  const int machine = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  const int cores = std::min(machine, 16);
  const char* text = std::getenv("TESSALY_THREADS");
  // Unset, the variable leaves OpenCV's own thread count untouched.
  if (!text) return cores;
  const ThreadSetting setting = ReadThreadSetting(text, cores);
  if (!setting.warning.empty()) WriteToStderr("warning: " + setting.warning + "\n");
  // OpenCV's own loops (colour conversion, large filters) keep to the same budget, within the cores.
  cv::setNumThreads(std::min(setting.threads, machine));
  return setting.threads;
}
}  // namespace

ThreadSetting ReadThreadSetting(const std::string& text, int cores) {
  const std::string fallback = "; using " + std::to_string(cores);
  // Only digits are echoed: the value may hold anything, and the line goes to a terminal.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return {cores, "TESSALY_THREADS is not a whole number of threads from 1 to 16" + fallback};
  }
  const size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return {cores, "TESSALY_THREADS=0 asks for no thread" + fallback};
  // Leading zeros don't count: "0016" gives 16. The length test comes first, so std::stoi never
  // sees more than two digits and cannot overflow.
  if (text.size() - first > 2 || std::stoi(text.substr(first)) > 16) {
    const std::string shown = text.size() > 20 ? text.substr(0, 20) + "..." : text;
    return {16, "TESSALY_THREADS=" + shown + " is more than the 16 threads a process may use; using 16"};
  }
  return {std::stoi(text.substr(first)), ""};
}

int ThreadBudget() {
  // Read once, on the first call, so a warning appears once and later changes to the variable have
  // no effect.
  static const int budget = ReadThreadBudget();
  return budget;
}

// Tasks run inline by Submit on an ordinary thread still get the full budget.
int WorkerCount() { return t_insideTask ? 1 : ThreadBudget(); }

namespace {
std::atomic<InterruptionCheck> g_interruptionCheck{nullptr};
}  // namespace

void SetInterruptionCheck(InterruptionCheck check) { g_interruptionCheck.store(check); }

void CheckInterruption() {
  // One load into a local, so the pointer tested is the one called even if another thread replaces
  // it.
  if (const InterruptionCheck check = g_interruptionCheck.load(std::memory_order_relaxed)) check();
}

TaskPool::TaskPool(int threads) {
  if (threads <= 1) return;
  m_openCvThreads = cv::getNumThreads();
  cv::setNumThreads(1);  // the pool's threads are the parallelism while it exists
  for (int t = 0; t < threads; ++t) {
    try {
      m_threads.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked; Submit runs tasks inline if there are none
    }
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock, or a worker about to wait could miss the wake-up and join would hang.
    m_closing = true;
  }
  m_ready.notify_all();
  for (std::thread& thread : m_threads) thread.join();
  if (!m_threads.empty()) cv::setNumThreads(m_openCvThreads);
}

std::future<void> TaskPool::Submit(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  if (m_threads.empty()) {
    packaged();
    return done;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(packaged));
  }
  m_ready.notify_one();
  return done;
}

void TaskPool::Serve() {
  t_insideTask = true;
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_ready.wait(lock, [this] { return m_closing || !m_queue.empty(); });
      // Woken with nothing queued means closing; queued tasks are finished first.
      if (m_queue.empty()) return;
      task = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Run unlocked so other workers can take tasks; an exception goes into the future and does not
    // end the loop.
    task();
  }
}

}  // namespace tessaly
