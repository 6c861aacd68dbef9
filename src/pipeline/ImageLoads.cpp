/*
 * Decodes images as pool tasks, one per non-empty path; each task fills its own slot of m_decoded,
 * and the future of the same index in m_done signals its end or carries its exception.
 */
#include "pipeline/ImageLoads.h"

#include "imaging/LoadGrayImage.h"
#include "pipeline/InputError.h"

namespace tessaly {

GrayImage LoadImageOrThrow(const std::string& path, const std::function<void(const std::string&)>& warn) {
  std::string error, warning;
  std::optional<GrayImage> image = LoadGrayImage(path, &error, &warning);
  if (!image) throw InputError(error);
  if (!warning.empty() && warn) warn(warning);
  return std::move(*image);
}

ImageLoads::ImageLoads(TaskPool& pool, const std::vector<std::string>& paths, std::function<void(const std::string&)> warn)
    : m_warn(std::move(warn)), m_decoded(paths.size()), m_done(paths.size()) {
  for (size_t k = 0; k < paths.size(); ++k) {
    if (paths[k].empty()) continue;
    // The path is copied into the task, but m_decoded and m_warn are reached through this, so the
    // object must outlive the task.
    m_done[k] = pool.Submit([this, path = paths[k], k] { m_decoded[k] = LoadImageOrThrow(path, m_warn); });
  }
}

ImageLoads::~ImageLoads() {
  for (std::future<void>& task : m_done) {
    if (task.valid()) task.wait();  // none may outlive m_decoded
  }
}

GrayImage ImageLoads::TakeOrThrow(size_t k) {
  for (size_t j = 0; j <= k; ++j) {
    if (m_done[j].valid()) m_done[j].wait();
  }
  for (size_t j = 0; j <= k; ++j) {
    // get() also invalidates the future, so a later call for a higher k passes over images already
    // collected.
    if (m_done[j].valid()) m_done[j].get();  // the first failure in the order given
  }
  return std::move(*m_decoded[k]);
}

}  // namespace tessaly
