#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_system.h"

namespace zel::tool {
namespace {

constexpr int kSiblingTries = 100;

std::string causeOf(int error) {
    return error == EEXIST ? "it exists (give --force to overwrite it)" : std::strerror(error);
}

// Writes the bytes and closes the file; the errno of the first failure, or 0.
int writeAndClose(std::FILE* file, const std::string& bytes) {
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    const int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && error == 0) {
        return errno != 0 ? errno : EIO;
    }
    return error;
}

// A new file in the folder of path, named after it: ".NAME.zelmp4-N".
std::FILE* createSibling(const std::string& path, std::string* sibling) {
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int n = 1; n <= kSiblingTries; ++n) {
        *sibling = folder + "." + name + ".zelmp4-" + std::to_string(n);
        if (std::FILE* file = createNewFile(*sibling)) {
            return file;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> writeOutputFile(const std::string& path, const std::string& bytes, bool force) {
    if (!force) {
        // Created only where nothing is, in the same call that checks.
        std::FILE* file = createNewFile(path);
        if (file == nullptr) {
            return causeOf(errno);
        }
        if (const int error = writeAndClose(file, bytes)) {
            removePath(path);
            return std::string(std::strerror(error));
        }
        return std::nullopt;
    }
    // Written beside, then renamed over the name: what is there (a file, a
    // link, a link to nothing) is replaced, and a link's target never
    // touched.
    std::string sibling;
    std::FILE* file = createSibling(path, &sibling);
    if (file == nullptr) {
        return std::string(std::strerror(errno));
    }
    int error = writeAndClose(file, bytes);
    if (error == 0 && renamePath(sibling, path) != 0) {
        error = errno;
    }
    if (error != 0) {
        removePath(sibling);
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

}  // namespace zel::tool
