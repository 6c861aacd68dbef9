#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessaly {

// Writes content to the file path names, so that a failed write never destroys the file that was there:
// - a regular file or a new name: written to a temporary file in the same folder and renamed over it.
//   A symbolic link is followed to its final target, which is the file replaced (the link stays a
//   link); a replaced file keeps its permissions and, where allowed, its owner and group. A file with
//   several names (hard links) is rewritten in place instead, so that every name sees the new content.
// - a pipe, a character device (/dev/null, a terminal) or the process's own streams (/dev/stdout,
//   /dev/stderr, /dev/fd/N): written directly, as a stream. A pipe that no program reads is refused.
// - a folder, a block device or a socket: refused.
// Returns false and sets error (naming the file and the reason) on failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error);

// The same for content made piece by piece, so that a file larger than the memory one wants to give it
// can be written: each call of `next` gives the following piece (valid until the next call), an empty
// one when there is no more. It is called until then, or until a write fails.
using ContentPieces = std::function<std::string_view()>;
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const ContentPieces& next, std::string* error);

// The same for content that a library writes itself into a file it opens by name (a database): `fill`
// is given the name of a new empty file and writes the whole content into it, returning false with the
// reason on failure. The file it fills lies beside the final target, so that it is renamed over it.
using FileFiller = std::function<bool(const std::string& path, std::string* reason)>;
[[nodiscard]] bool WriteFileAtomicallyByName(const std::string& path, const FileFiller& fill, std::string* error);

// Removes the temporary files that writes of path interrupted by a kill left beside its final target
// (the name followed by ".tmp-" and six characters, with a library's "-journal" beside one). Only for a
// caller that knows no other write of path is under way (it holds the folder's lock).
void RemoveStaleTemporaries(const std::string& path);

}  // namespace tessaly
