// The one small I/O interface between the container layer and the disk, so
// that tests can inject faults (an error, or a crash after write N).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zel::mp4 {

class FileIo {
public:
    virtual ~FileIo() = default;
    // Each call reports success; a short read is a failure.
    virtual bool readAt(uint64_t offset, void* buffer, uint64_t size) = 0;
    virtual bool writeAt(uint64_t offset, const void* buffer, uint64_t size) = 0;
    virtual bool truncate(uint64_t size) = 0;
    // Flushes everything written so far to stable storage.
    virtual bool sync() = 0;
    virtual uint64_t size() const = 0;
};

// Opens a path through platform::openPath ("rb", or "r+b" when writable), as
// the library's own readability test does, so both see the same file.
// Null when the path cannot be opened (for writing, too, when writable).
std::unique_ptr<FileIo> openStdioFile(const std::string& path, bool writable);

// Tests replace how files are opened. Null restores openStdioFile.
using FileOpener = std::unique_ptr<FileIo> (*)(const std::string& path, bool writable);
void setFileOpenerForTesting(FileOpener opener);
std::unique_ptr<FileIo> openFile(const std::string& path, bool writable);

}  // namespace zel::mp4
