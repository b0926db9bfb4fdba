#include "platform/memory.h"

#include <malloc.h>

namespace {

constexpr int kLargeBlockBytes = 128 * 1024;

} // namespace

void Memory_GiveBackLargeBlocks()
{
    // A threshold that is set stays where it is. The C library's own grows with each large block
    // that is freed, up to 32 MiB, so that after the first picture every later one would come from
    // a thread's pool.
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
}

void Memory_GiveBackFreed()
{
    malloc_trim(0);
}
