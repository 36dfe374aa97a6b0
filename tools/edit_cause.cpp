#include "edit_cause.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "mp4/container.h"

namespace zel::tool {
namespace {

#ifndef ZEL_SYSTEM_MP4V2
std::string describeStatus(ZelMp4Status status) {
    switch (status) {
        case ZelMp4StatusOk:
            return "no error";
        case ZelMp4StatusNoSuchFile:
            return "no such file";
        case ZelMp4StatusNoPermission:
            return "permission denied";
        case ZelMp4StatusNotMp4:
            return "not an MP4 file (or one whose layout cannot be edited)";
        case ZelMp4StatusLocked:
            return "being edited by another process";
        case ZelMp4StatusNoRoom:
            return "no room for the new metadata in the file's layout";
        case ZelMp4StatusDiskFull:
            return "the disk is full";
        case ZelMp4StatusSizeLimit:
            return "the file would pass the file-size limit";
        case ZelMp4StatusChanged:
            return "another program changed the file while it was being edited";
        case ZelMp4StatusIoError:
            return "an input/output error";
    }
    return "an unknown error";
}
#endif

// What the system says of opening the file for reading and writing.
std::optional<std::string> systemBlocker(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::string("is a directory");
    }
    if (!S_ISREG(info.st_mode)) {
        return std::string("not a regular file");
    }
    const int descriptor = open(path.c_str(), O_RDWR);
    if (descriptor < 0) {
        if (errno == EACCES || errno == EPERM) {
            return std::string("permission denied");
        }
        return errno == EROFS ? "read-only file system" : std::strerror(errno);
    }
    close(descriptor);
    return std::nullopt;
}

uint64_t freeBytes(const std::string& path) {
    struct statvfs space {};
    if (statvfs(path.c_str(), &space) != 0) {
        return UINT64_MAX;
    }
    // Blocks reserved for the superuser are free to it.
    const uint64_t blocks = geteuid() == 0 ? space.f_bfree : space.f_bavail;
    return blocks * space.f_frsize;
}

}  // namespace

std::optional<FileIdentity> identify(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const int64_t changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return FileIdentity{info.st_dev, info.st_ino, static_cast<uint64_t>(info.st_size), changedNs};
}

std::optional<std::string> findEditBlocker(const std::string& path) {
    if (std::optional<std::string> blocker = systemBlocker(path)) {
        return blocker;
    }
    const MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file != MP4_INVALID_FILE_HANDLE) {
        MP4Close(file, 0);
        return std::nullopt;
    }
#ifndef ZEL_SYSTEM_MP4V2
    return describeStatus(ZelMp4LastStatus());
#else
    return std::string("not an MP4 file, or one that cannot be edited");
#endif
}

std::string explainUnwrittenEdit(const std::string& path, const FileIdentity& before, uint64_t addedBytes) {
    const std::optional<FileIdentity> now = identify(path);
    if (!now) {
        return "the file was removed while it was being edited";
    }
    if (now->device != before.device || now->inode != before.inode) {
        return "another program replaced the file while it was being edited";
    }
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return *blocker;
    }
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        now->size + addedBytes > limit.rlim_cur) {
        return "the file would pass the process's file-size limit (" + std::to_string(limit.rlim_cur) +
               " bytes; see ulimit -f)";
    }
    const uint64_t available = freeBytes(path);
    if (available < addedBytes + 4096) {
        return "the disk is full (" + std::to_string(available) + " bytes free)";
    }
    return "the library did not save the changes, for a reason it does not report";
}

std::optional<std::string> lastSaveFailure() {
#ifndef ZEL_SYSTEM_MP4V2
    const ZelMp4Status status = ZelMp4LastStatus();
    if (status != ZelMp4StatusOk) {
        return describeStatus(status);
    }
#endif
    return std::nullopt;
}

}  // namespace zel::tool
