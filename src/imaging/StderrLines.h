#pragma once
// Lines on stderr from several threads at once (progress of triplets side by side, warnings): each line
// whole, never interleaved with another.

#include <string>

namespace tessaly {

// Writes text to stderr whole, without interleaving with another call.
void WriteToStderr(const std::string& text);

}  // namespace tessaly
