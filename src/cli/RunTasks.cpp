#include "cli/RunTasks.h"

#include <optional>

#include "cli/CliSupport.h"
#include "cli/PictureFiles.h"

namespace tessaly::cli {

std::vector<GrayImage> LoadImagesOrThrow(TaskPool& pool, const std::vector<std::string>& paths) {
  std::vector<std::optional<GrayImage>> decoded(paths.size());
  std::vector<std::future<void>> done;
  for (size_t k = 0; k < paths.size(); ++k) {
    done.push_back(pool.Submit([&decoded, &paths, k] { decoded[k] = LoadImageOrThrow(paths[k]); }));
  }
  for (std::future<void>& task : done) task.wait();  // none may outlive `decoded`
  std::vector<GrayImage> images;
  for (std::future<void>& task : done) {
    task.get();  // the first failure in the order given
  }
  for (std::optional<GrayImage>& image : decoded) images.push_back(std::move(*image));
  return images;
}

PictureQueue::~PictureQueue() {
  for (std::future<void>& task : m_pending) {
    if (task.valid()) task.wait();
  }
}

void PictureQueue::Write(const std::string& path, std::function<GrayImage()> draw) {
  m_pending.push_back(m_pool.Submit([path, draw = std::move(draw)] { WritePictureOrThrow(path, draw()); }));
}

void PictureQueue::Finish() {
  for (std::future<void>& task : m_pending) task.wait();
  std::vector<std::future<void>> pending = std::move(m_pending);
  m_pending.clear();
  for (std::future<void>& task : pending) task.get();
}

}  // namespace tessaly::cli
