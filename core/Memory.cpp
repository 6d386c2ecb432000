#include "core/Memory.h"

// Any C library header defines __GLIBC__, which the test below needs: without one first, both
// functions would compile to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qunut {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // glibc's own starting value, fixed.
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

} // namespace qunut
