#include "editor/cover_file.h"

#include <cstdio>
#include <cstdlib>

#include "platform/path_open.h"

namespace zel {

namespace {

// Closes the file on every way out of readWholeFile.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

}  // namespace

uint8_t* readWholeFile(const char* path, uint32_t& count) {
    count = 0;
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    std::FILE* file = platform::openPath(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    FileCloser closer{file};
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    const long length = std::ftell(file);
    // The length is a signed 32-bit count of bytes.
    if (length < 0 || length > 0x7FFFFFFFL) {
        return nullptr;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    // malloc(0) may answer null; an empty file still gets a buffer.
    auto* buffer = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (buffer == nullptr) {
        return nullptr;
    }
    count = static_cast<uint32_t>(std::fread(buffer, 1, static_cast<size_t>(length), file));
    return buffer;
}

}  // namespace zel
