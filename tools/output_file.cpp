#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/path_open.h"

namespace zel::tool {

std::optional<std::string> writeOutputFile(const std::string& path, const std::string& bytes, bool force) {
    // "x" makes the create exclusive, so a file that appears meanwhile is
    // kept as well.
    std::FILE* file = platform::openPath(path.c_str(), force ? "wb" : "wbx");
    if (file == nullptr) {
        return errno == EEXIST ? std::string("it exists (give --force to overwrite it)")
                               : std::string(std::strerror(errno));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        return std::string(std::strerror(written ? errno : writeError));
    }
    return std::nullopt;
}

}  // namespace zel::tool
