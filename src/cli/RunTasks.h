#pragma once
// The parts of 'tessaly-cli run' that go side by side on the cores: decoding the three images, and
// drawing and encoding the pictures while the matching runs. Every task is deterministic, so the files
// are the same bytes whether the pool has one thread or several.

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/TaskPool.h"

namespace tessaly::cli {

// Images decoded on the pool, side by side, each taken as soon as it is ready: the caller can work on
// the first while the last still decodes. The destructor waits for every decoding.
class ImageLoads {
 public:
  ImageLoads(TaskPool& pool, const std::vector<std::string>& paths);
  ~ImageLoads();
  ImageLoads(const ImageLoads&) = delete;
  ImageLoads& operator=(const ImageLoads&) = delete;

  // Image k, once decoded. If an image before it or it cannot be read, throws the InputError of the
  // first of them in the order given, after every decoding up to k has ended.
  GrayImage TakeOrThrow(size_t k);

 private:
  std::vector<std::optional<GrayImage>> m_decoded;
  std::vector<std::future<void>> m_done;
};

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
