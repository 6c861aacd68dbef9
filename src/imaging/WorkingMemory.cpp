#include "imaging/WorkingMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaly {

void KeepWorkingMemory() {
#if defined(__GLIBC__)
  // Every heap keeps up to 64 MB free at its top when it shrinks, enough for the buffers of the strips
  // of rows that two threads work on at once.
  mallopt(M_TOP_PAD, 64 << 20);
  // Setting the pad fixes the size from which blocks are mapped on their own (128 KB) and returned at
  // their free: a fresh image or picture buffer would fault in every page each time. Up to the
  // library's largest such size, blocks come from the heaps and are reused.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace tessaly
