/*
 * Compares a wanted file length with the process's soft limit, inclusively; an unreadable or
 * infinite limit allows every length.
 */
#include "platform/file_size_limit.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace zel::platform {

bool fileSizeLimitAllows(uint64_t end) {
#ifdef _WIN32
    (void)end;
    return true;
#else
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    return end <= uint64_t(limit.rlim_cur);
#endif
}

}  // namespace zel::platform
