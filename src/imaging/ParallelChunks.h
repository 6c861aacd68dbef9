#pragma once
// Splits the index range [0, count) into contiguous chunks and runs them on all cores. Callers keep one
// result slot per chunk and merge the slots in chunk order afterwards, so the outcome does not depend on
// which thread ran which chunk or when.

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaly {

// The threads one process may use: TESSALY_THREADS (1 to 16) if set, else the machine's cores (at
// most 16). Read once; a setting that is not a whole number from 1 to 16 gets a warning line on
// stderr (see ReadThreadSetting). OpenCV's own loops are given no more threads than the machine has
// cores, since its thread library prints its own warning for more.
int ThreadBudget();

// What TESSALY_THREADS = text asks of a machine with `cores` cores (1 to 16): the threads, and a
// warning (empty when the setting is taken as it is). A number above 16 gives 16; anything else that
// is not a whole number of 1 or more gives the cores.
struct ThreadSetting {
  int threads = 1;
  std::string warning;
};
ThreadSetting ReadThreadSetting(const std::string& text, int cores);

// The threads a loop may split its work over right now: ThreadBudget(), or 1 on a thread that runs a
// whole task of a TaskPool, so that tasks running side by side never split their work further.
int WorkerCount();

// A check a program may install to stop long work: it is called between chunks on the thread that runs
// the loop (the caller's), and stops the work by throwing (the Python module raises KeyboardInterrupt
// there on Ctrl-C). Without one, a chunk costs one more atomic load.
using InterruptionCheck = void (*)();
void SetInterruptionCheck(InterruptionCheck check);
void CheckInterruption();

// The number of chunks ParallelChunks will use for `count` items: about 16 per worker, each at least
// minChunk items long.
inline int ChunkCount(int count, int minChunk) {
  if (count <= 0) return 0;
  const int byWork = (count + std::max(minChunk, 1) - 1) / std::max(minChunk, 1);
  return std::max(1, std::min(byWork, 16 * WorkerCount()));
}

// Calls work(worker, chunk, begin, end) for every chunk of [0, count), on up to WorkerCount() threads.
// Chunk c covers [c * count / chunks, (c + 1) * count / chunks). worker (0 .. WorkerCount() - 1) names
// the thread, for per-thread scratch; each worker takes its chunks in ascending order. The first
// exception thrown is rethrown here.
template <typename Work>
void ParallelChunks(int count, int chunks, Work work) {
  if (chunks <= 0) return;
  auto range = [count, chunks](int chunk, int& begin, int& end) {
    begin = static_cast<int>(static_cast<long long>(count) * chunk / chunks);
    end = static_cast<int>(static_cast<long long>(count) * (chunk + 1) / chunks);
  };
  const int threads = std::min(WorkerCount(), chunks);
  if (threads <= 1) {
    for (int chunk = 0; chunk < chunks; ++chunk) {
      int begin, end;
      range(chunk, begin, end);
      work(0, chunk, begin, end);
      CheckInterruption();
    }
    return;
  }
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto run = [&](int worker) {
    for (int chunk = next++; chunk < chunks; chunk = next++) {
      try {
        int begin, end;
        range(chunk, begin, end);
        work(worker, chunk, begin, end);
        if (worker == 0) CheckInterruption();
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next = chunks;
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(run, t);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running, and this one, share the chunks
    }
  }
  run(0);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tessaly
