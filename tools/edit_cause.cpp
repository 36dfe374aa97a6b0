#include "edit_cause.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <sys/resource.h>
#include <sys/statvfs.h>
#endif

#include "host_system.h"
#include "mp4/container.h"
#include "mp4/container_status.h"

namespace zel::tool {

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
            return "not an MP4 file";
        case ZelMp4StatusNoMovie:
            return "no movie box: an image or a media segment";
        case ZelMp4StatusBusy:
            return "busy: another process kept saving or reading it past the wait";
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
        case ZelMp4StatusNotRegularFile:
            return "not a regular file";
        case ZelMp4StatusTruncated:
            return "truncated: boxes or samples run past the end of the file";
        case ZelMp4StatusMalformed:
            return "broken structure: a box or table does not fit where it lies";
        case ZelMp4StatusOldNotCleared:
            return "the new metadata is saved; clearing the old failed: " +
                   describeStatus(ZelMp4LastClearingFailure());
    }
    return "an unknown error";
}
#endif

namespace {

// What the system says of opening the file for reading and writing.
std::optional<std::string> systemBlocker(const std::string& path) {
    struct stat info {};
    if (statPath(path, info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::string("is a directory");
    }
    if (!S_ISREG(info.st_mode)) {
        return std::string("not a regular file");
    }
    const int descriptor = openPath(path, O_RDWR);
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
#ifdef _WIN32
    // Free to this user, on the volume of the file's folder.
    ULARGE_INTEGER available{};
    const std::filesystem::path folder = streamPath(path).parent_path();
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        return UINT64_MAX;
    }
    return available.QuadPart;
#else
    struct statvfs space {};
    if (statvfs(path.c_str(), &space) != 0) {
        return UINT64_MAX;
    }
    // Blocks reserved for the superuser are free to it.
    const uint64_t blocks = geteuid() == 0 ? space.f_bfree : space.f_bavail;
    return blocks * space.f_frsize;
#endif
}

}  // namespace

std::optional<FileIdentity> identify(const std::string& path) {
    struct stat info {};
    if (statPath(path, info) != 0) {
        return std::nullopt;
    }
    // The last write, to the system's finest step, on every system.
    std::error_code error;
    const auto written = std::filesystem::last_write_time(streamPath(path), error);
    const int64_t changedNs =
        error ? 0
              : static_cast<int64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count());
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
#ifndef _WIN32  // Windows has no limit on the size of a process's files
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        now->size + addedBytes > limit.rlim_cur) {
        return "the file would pass the process's file-size limit (" + std::to_string(limit.rlim_cur) +
               " bytes; see ulimit -f)";
    }
#endif
    const uint64_t available = freeBytes(path);
    if (available < addedBytes + 4096) {
        return "the disk is full (" + std::to_string(available) + " bytes free)";
    }
    return "the library did not save the changes, for a reason it does not report";
}

std::optional<std::string> faststartGivenUp() {
#ifndef ZEL_SYSTEM_MP4V2
    switch (ZelMp4LastFallback()) {
        case ZelMp4FallbackNone:
            break;
        case ZelMp4FallbackHardLinks:
            return "the file has a second hard link";
        case ZelMp4FallbackFolder:
            return "its folder may not be written";
        case ZelMp4FallbackOwner:
            return "a new copy could not keep the file's owner, group and permissions";
        case ZelMp4FallbackAttributes:
            return "its ACL or extended attributes could not be copied";
        case ZelMp4FallbackDiskRoom:
            return "the disk has no room for a second copy";
        case ZelMp4FallbackSizeLimit:
            return "a new copy would pass the file-size limit";
        case ZelMp4FallbackInUse:
            return "another program holds the file";
        case ZelMp4FallbackRenameFailed:
            return "renaming the new copy over the file failed (an input/output error)";
        case ZelMp4FallbackWriteFailed:
            return "writing a new copy to the disk failed (an input/output error)";
        case ZelMp4FallbackLayout:
            return "its layout keeps the media in place";
        case ZelMp4FallbackMoved:
            return "it was renamed or moved while it was being edited";
    }
#endif
    return std::nullopt;
}

bool lastSaveWrote(const std::string& path, const std::optional<FileIdentity>& before) {
#ifndef ZEL_SYSTEM_MP4V2
    (void)path;
    (void)before;
    return ZelMp4LastCloseWrote();
#else
    const std::optional<FileIdentity> after = identify(path);
    return !before || !after || !after->sameState(*before);
#endif
}

bool savedButMovedAway(const std::string& path) {
#ifndef ZEL_SYSTEM_MP4V2
    return ZelMp4LastStatus() == ZelMp4StatusOk && !identify(path);
#else
    (void)path;
    return false;  // a system MP4v2 does not say whether it saved
#endif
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
