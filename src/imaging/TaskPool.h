#pragma once
// A fixed set of threads that run whole tasks in the order they were submitted: the image decodings
// and picture encodings of one run go side by side on the cores. Inside a task WorkerCount() is 1, so
// a task never splits its own work over the cores its neighbours are using, and OpenCV runs its
// functions on the calling thread while the pool exists.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

class TaskPool {
 public:
  // threads <= 1 runs every task at once on the calling thread, inside Submit.
  explicit TaskPool(int threads);
  ~TaskPool();  // finishes the tasks already submitted, then ends the threads
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // The future holds the task's exception, if it throws.
  std::future<void> Submit(std::function<void()> task);

 private:
  void Serve();

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::packaged_task<void()>> m_queue;
  bool m_closing = false;
  std::vector<std::thread> m_threads;
  int m_openCvThreads = 0;  // OpenCV's own thread count, given back at the end
};

}  // namespace tessaly
