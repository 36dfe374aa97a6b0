#include "read_failure.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "edit_cause.h"
#include "host_system.h"
#include "mp4/container.h"
#include "mp4/container_status.h"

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
    const int descriptor = openPath(path, O_RDONLY);
    if (descriptor < 0) {
        return errno == EACCES || errno == EPERM ? "permission denied" : std::strerror(errno);
    }
    close(descriptor);
    if (info.st_size == 0) {
        return "not an MP4 file (it is empty)";
    }
#ifndef ZEL_SYSTEM_MP4V2
    // The layer's own cause, as the exports report it to a host.
    const MP4FileHandle file = MP4Read(path.c_str());
    if (file != MP4_INVALID_FILE_HANDLE) {
        MP4Close(file, 0);
    } else if (ZelMp4LastReadStatus() != ZelMp4StatusOk) {
        return describeStatus(ZelMp4LastReadStatus());
    }
#endif
    return "not an MP4 file";
}

int unreadableFailure(const std::string& path) {
    return failure("cannot read '" + path + "': " + describeUnreadable(path));
}

}  // namespace zel::tool
