#pragma once
// Running out of memory is reported, not fatal: the step that could not get its memory is named, and
// the command that ran it ends with a message while the program goes on.

#include <exception>
#include <stdexcept>
#include <string>

namespace tessaly {

// An allocation failed; what() is the whole message, "out of memory <step>".
class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "detecting corners in image 1, 6000 x 4000" (index counted from 0).
std::string ImageStep(const std::string& doing, int index, int width, int height);

// Whether the exception is an allocation failure: std::bad_alloc, a container's std::length_error, or
// OpenCV's failed allocation (also when it reaches us wrapped by OpenCV's parallel loop).
bool IsAllocationFailure(const std::exception_ptr& failure);

// Runs work and returns its result. An allocation failure inside becomes OutOfMemory("out of memory " +
// step); an OutOfMemory of a deeper step passes unchanged, and every other exception too.
template <typename Work>
decltype(auto) RunStep(const std::string& step, Work&& work) {
  try {
    return work();
  } catch (const OutOfMemory&) {
    throw;
  } catch (...) {
    if (IsAllocationFailure(std::current_exception())) throw OutOfMemory("out of memory " + step);
    throw;
  }
}

}  // namespace tessaly
