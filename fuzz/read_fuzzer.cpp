// Arbitrary bytes as an MP4 file, opened read-only: every query the library
// makes must give a clean answer or a null handle, and never write.
#include <cstddef>
#include <cstdint>

#include "inspect_file.h"
#include "memory_disk.h"
#include "mp4/container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = zel::installMemoryDisk();
    zel::MemoryDisk& disk = zel::memoryDisk();
    disk.reset(data, size);
    disk.writableOpensAllowed = false;

    MP4FileHandle file = MP4Read(path);
    if (file == MP4_INVALID_FILE_HANDLE) {
        return 0;
    }
    zel::InspectSink sink;
    zel::inspectFile(file, sink);
    MP4Close(file, 0);
    if (disk.bytes.size() != size) {
        zel::fuzzFault("a read-only open changed the file's size");
    }
    return 0;
}
