#pragma once

#include <string>

namespace tessaly {

// Writes content to a temporary file beside path and renames it over path, so that a failed write
// never destroys the file that was there. Returns false and sets error (naming the file) on failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error);

}  // namespace tessaly
