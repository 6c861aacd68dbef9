#pragma once

namespace tessaly {

// Asks the C library to keep freed working memory for reuse instead of handing it back to the system
// at every free. The image steps allocate and free buffers of several megabytes per strip of rows;
// returned to the system each time, every reuse costs a page fault per 4 KB, which on large images took
// more time than the work itself. Call once at start-up; without the GNU C library it does nothing.
void KeepWorkingMemory();

}  // namespace tessaly
