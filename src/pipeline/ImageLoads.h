#pragma once
// Images decoded on a task pool, side by side, each taken as soon as it is ready: the caller can work on
// the first while the last still decodes.

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/TaskPool.h"

namespace tessaly {

// Decodes one image or throws InputError naming the file; `warn` receives a warning about a file that
// was read all the same (cut short, filled in).
GrayImage LoadImageOrThrow(const std::string& path, const std::function<void(const std::string&)>& warn);

class ImageLoads {
 public:
  // An empty path is no load: that image is given otherwise.
  ImageLoads(TaskPool& pool, const std::vector<std::string>& paths, std::function<void(const std::string&)> warn);
  // Waits for every decoding.
  ~ImageLoads();
  ImageLoads(const ImageLoads&) = delete;
  ImageLoads& operator=(const ImageLoads&) = delete;

  // Image k, once decoded. If an image before it or it cannot be read, throws the InputError of the
  // first of them in the order given, after every decoding up to k has ended.
  GrayImage TakeOrThrow(size_t k);

 private:
  std::function<void(const std::string&)> m_warn;
  std::vector<std::optional<GrayImage>> m_decoded;
  std::vector<std::future<void>> m_done;
};

}  // namespace tessaly
