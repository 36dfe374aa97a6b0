// Files the user names for the tool to read: cover images, lyrics, chapter
// lists, list files. Each is a regular file, or "-" for standard input, and
// is read only up to a limit of its kind: a FIFO, device or folder is
// refused at once, without waiting on it, and a file larger than its limit
// before any of it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel::tool {

// No item holds more than the box of all the file's metadata, which the
// container layer reads only up to 256 MiB.
constexpr uint64_t kMaxCoverBytes = 256 << 20;
// Far above any lyrics or chapter list, far below what a `moov` may hold:
// the audio itself, named by mistake, is refused rather than read whole.
constexpr uint64_t kMaxTextInputBytes = 4 << 20;

// Whether a file name stands for standard input (or output): "-".
inline bool isStandardStream(const std::string& path) {
    return path == "-";
}

// The whole of the file at path ("-": standard input, read once only) when
// it holds at most limit bytes. Otherwise absent, with *reason set to why:
// "no such file", "permission denied", "is a directory", "not a regular
// file", "larger than 4 MiB", or the system's reason.
std::optional<std::string> readInputFile(const std::string& path, uint64_t limit, std::string* reason);

}  // namespace zel::tool
