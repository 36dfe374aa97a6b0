// How the tool's process keeps freed memory: a run over many files reads
// each file's covers and items into buffers of the same few sizes, and
// taking each anew from the system (mapped, faulted in, zeroed, unmapped)
// cost it more than reading the files.
#pragma once

namespace zel::tool {

// Makes large freed blocks stay in the process for the next file; a no-op
// where the C library offers no such setting.
void keepFreedMemoryForReuse();

}  // namespace zel::tool
