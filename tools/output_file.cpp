#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "host_system.h"

namespace zel::tool {

std::optional<std::string> writeOutputFile(const std::string& path, const std::string& bytes, bool force) {
    // Checked just before: a file that appears in between is overwritten,
    // as by any tool that writes a named file.
    struct stat info {};
    if (!force && statPath(path, info) == 0) {
        return std::string("it exists (give --force to overwrite it)");
    }
    std::ofstream out(streamPath(path, true), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        return std::string(errno != 0 ? std::strerror(errno) : "the write failed");
    }
    return std::nullopt;
}

}  // namespace zel::tool
