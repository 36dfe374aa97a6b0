// The process's file-size limit (ulimit -f). A write past it raises
// SIGXFSZ, whose default action ends the process: a library that hosts
// depend on checks the limit before it writes rather than die of it, and
// leaves the signal's disposition to the host.
#pragma once

#include <cstdint>

namespace zel::platform {

// Whether the process may make a file `end` bytes long. Always true on
// Windows, which keeps no such limit.
bool fileSizeLimitAllows(uint64_t end);

}  // namespace zel::platform
