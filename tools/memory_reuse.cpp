#include "memory_reuse.h"

#include <cstdlib>  // for __GLIBC__

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zel::tool {

void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    // Each growth of the heap takes 16 MiB more than asked, so that the
    // buffers of one file after another reuse pages already faulted in
    // rather than growing and trimming the heap around each.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

}  // namespace zel::tool
