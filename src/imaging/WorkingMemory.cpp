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
#endif
}

}  // namespace tessaly
