/*
 * Finds the reason a file could not be read by trying again in steps, from the cheapest check to
 * the library's own open. The order matters: each step relies on the earlier ones having ruled out
 * their cases, and the first that fails names the cause.
 */
#include "read_failure.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zelmp4/zelmp4.h>
#include "commands.h"
#include "edit_cause.h"
#include "host_system.h"

namespace zel::tool {

std::string describeUnreadable(const std::string& path) {
    struct stat info {};
    if (statPath(path, info) != 0) {
        // ENOTDIR means that a part of the path before the last is no folder, so nothing can be
        // there either.
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "is a directory";
    }
    // Opening a FIFO to see whether it can be read would wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    const int descriptor = openPath(path, O_RDONLY);
    if (descriptor < 0) {
        return errno == EACCES || errno == EPERM ? "permission denied" : std::strerror(errno);
    }
    close(descriptor);
    if (info.st_size == 0) {
        return "not an MP4 file (it is empty)";
    }
    // The library's own cause.
    zelmp4_file* file = nullptr;
    const int status = zelmp4_open(path.c_str(), ZELMP4_READ, nullptr, &file);
    const std::string cause = status == ZELMP4_OK ? "not an MP4 file"
                              : file != nullptr   ? describeFailure(file)
                                                  : describeStatus(status);
    // The cause is already copied into a string, so the handle it was read from can go.
    zelmp4_free(file);
    return cause;
}

int unreadableFailure(const std::string& path) {
    return failure("cannot read '" + path + "': " + describeUnreadable(path));
}

}  // namespace zel::tool
