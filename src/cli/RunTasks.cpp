/*
 * Runs picture tasks on the shared pool and keeps one future per task in the order asked for.
 * Drawing buffers pass between tasks through a list guarded by a mutex.
 */
#include "cli/RunTasks.h"

#include "cli/CliSupport.h"
#include "cli/PictureFiles.h"

namespace tessaly::cli {

PictureQueue::~PictureQueue() {
  // Tasks use this object's buffers and mutex, so they must end first; wait, unlike get, does not
  // rethrow a task's error.
  for (std::future<void>& task : m_pending) {
    if (task.valid()) task.wait();
  }
}

void PictureQueue::Write(const std::string& path, std::function<void(GrayImage&)> draw) {
  m_pending.push_back(m_pool.Submit([this, path, draw = std::move(draw)] {
    GrayImage picture = TakeBuffer();
    draw(picture);
    WritePictureOrThrow(path, picture);
    ReturnBuffer(std::move(picture));
  }));
}

void PictureQueue::Run(std::function<void()> task) { m_pending.push_back(m_pool.Submit(std::move(task))); }

GrayImage PictureQueue::TakeBuffer() {
  std::lock_guard<std::mutex> lock(m_buffersMutex);
  if (m_buffers.empty()) return GrayImage();
  GrayImage buffer = std::move(m_buffers.back());
  m_buffers.pop_back();
  return buffer;
}

void PictureQueue::ReturnBuffer(GrayImage buffer) {
  std::lock_guard<std::mutex> lock(m_buffersMutex);
  m_buffers.push_back(std::move(buffer));
}

void PictureQueue::Finish() {
  // Waiting for all before the first get means that when get throws, no task still reads the
  // caller's data.
  for (std::future<void>& task : m_pending) task.wait();
  std::vector<std::future<void>> pending = std::move(m_pending);
  m_pending.clear();
  for (std::future<void>& task : pending) task.get();
}

}  // namespace tessaly::cli
