// The POSIX side of host_system.h: the calls themselves, paths as bytes.
#include "host_system.h"

#include <fcntl.h>
#include <unistd.h>

namespace zel::tool {

std::vector<std::string> hostArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void prepareStandardStreams() {}

std::filesystem::path streamPath(const std::string& path, bool /*forWriting*/) {
    return std::filesystem::path(path);
}

int statPath(const std::string& path, struct stat& info) {
    return stat(path.c_str(), &info);
}

std::optional<FileKey> fileKeyOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileKey{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

int openPath(const std::string& path, int flags) {
    return open(path.c_str(), flags);
}

int makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777);
}

}  // namespace zel::tool
