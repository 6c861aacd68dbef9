#pragma once
// An advisory lock on an output folder, so that two jobs given the same folder cannot mix their files
// (one job's database beside the other's model, one's report beside the other's tracks). The lock is
// flock(2) on a file of ours in the folder, .tessaly.lock, held while the object lives and released by
// the system when the process ends however it ends, so a killed job never leaves the folder locked.
// The lock file itself is left in place: removing it would let a third job lock a new file while a
// second still holds the old one.

#include <string>

namespace tessaly {

class FolderLock {
 public:
  // Locks folder (which must exist) without waiting. Locked() is false when another process holds it
  // or the lock file cannot be made; Error() then names the folder and the reason.
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock& operator=(FolderLock&&) = delete;

  bool Locked() const { return m_fd >= 0; }
  const std::string& Error() const { return m_error; }

  // The name of the lock file in a folder.
  static constexpr const char* kFileName = ".tessaly.lock";

 private:
  int m_fd = -1;
  std::string m_error;
};

}  // namespace tessaly
