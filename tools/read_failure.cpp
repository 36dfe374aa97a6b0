/*
 * Explains a failed read by asking the system about the path in turn: whether it exists, what kind
 * of file it is, whether it opens. Each answer relies on the earlier causes being ruled out, so
 * the order matters.
 */
#include "read_failure.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "host_system.h"

namespace zel::tool {

std::string describeUnreadable(const std::string& path) {
    struct stat info {};
    if (statPath(path, info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "is a directory";
    }
    // Opening a FIFO to see whether it can be read would wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    // Opened only to learn the error; if it succeeds, the contents are left as the cause.
    const int descriptor = openPath(path, O_RDONLY);
    if (descriptor < 0) {
        return errno == EACCES || errno == EPERM ? "permission denied" : std::strerror(errno);
    }
    close(descriptor);
    return info.st_size == 0 ? "not an MP4 file (it is empty)" : "not an MP4 file";
}

int unreadableFailure(const std::string& path) {
    return failure("cannot read '" + path + "': " + describeUnreadable(path));
}

}  // namespace zel::tool
