#pragma once
// The part of 'tessaly-cli run' that goes beside the pipeline on the cores: drawing and encoding the
// pictures while the matching runs. Every task is deterministic, so the files
// are the same bytes whether the pool has one thread or several.

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/TaskPool.h"

namespace tessaly::cli {

// Pictures drawn and written on the pool while the caller goes on. Finish() waits for all of them and
// throws the error of the first failed one in the order they were asked for; the destructor waits too.
// A picture is drawn into the buffer of one already written where there is one: the pictures of a run
// then take the memory of two, not four.
class PictureQueue {
 public:
  explicit PictureQueue(TaskPool& pool) : m_pool(pool) {}
  ~PictureQueue();
  PictureQueue(const PictureQueue&) = delete;
  PictureQueue& operator=(const PictureQueue&) = delete;

  // draw runs on a pool thread and fills the picture it is given (of any size, contents undefined);
  // whatever it reads must stay unchanged until Finish().
  void Write(const std::string& path, std::function<void(GrayImage&)> draw);
  // A task that writes a picture of its own (a colour one), under the same rules.
  void Run(std::function<void()> task);
  void Finish();

 private:
  GrayImage TakeBuffer();
  void ReturnBuffer(GrayImage buffer);

  TaskPool& m_pool;
  std::vector<std::future<void>> m_pending;
  std::mutex m_buffersMutex;
  std::vector<GrayImage> m_buffers;  // pictures written, free for the next
};

}  // namespace tessaly::cli
