/*
 * Puts library statuses and the system's answers about a path into phrases that callers build
 * messages from. describeStatus supplies the words for the library's side; describeFailure and
 * saveOutcome read what a handle recorded, so they must run before it is freed. findEditBlocker
 * needs just a path and asks the system before the library. explainUnwrittenEdit looks for a cause
 * after the fact, against an identity that the caller took with identify before the edit began.
 */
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

namespace zel::tool {

std::string describeStatus(int status, int busyWith, int cleanup) {
    switch (status) {
        case ZELMP4_OK:
            return "no error";
        case ZELMP4_NO_SUCH_FILE:
            return "no such file";
        case ZELMP4_NO_PERMISSION:
            return "permission denied";
        case ZELMP4_NOT_MP4:
            return "not an MP4 file";
        case ZELMP4_NO_MOVIE:
            return "no movie box: an image or a media segment";
        case ZELMP4_BUSY:
            // With the default busyWith, ZELMP4_BUSY_NONE, the second phrase is given.
            return busyWith == ZELMP4_BUSY_EDITOR
                       ? "being edited by another process"
                       : "busy: another process kept saving or reading it past the wait";
        case ZELMP4_NO_ROOM:
            return "no room for the new metadata in the file's layout";
        case ZELMP4_DISK_FULL:
            return "the disk is full";
        case ZELMP4_SIZE_LIMIT:
            return "the file would pass the file-size limit";
        case ZELMP4_CHANGED:
            return "another program changed the file while it was being edited";
        case ZELMP4_IO_ERROR:
            return "an input/output error";
        case ZELMP4_NOT_REGULAR:
            return "not a regular file";
        case ZELMP4_TRUNCATED:
            return "truncated: boxes or samples run past the end of the file";
        case ZELMP4_CORRUPT:
            return "broken structure: a box or table does not fit where it lies";
        case ZELMP4_SAVED_UNTIDY:
            // The inner call has the default cleanup, ZELMP4_OK, so the recursion ends even if
            // cleanup is ZELMP4_SAVED_UNTIDY itself.
            return "the new metadata is saved; clearing the old failed: " + describeStatus(cleanup);
        default:
            return zelmp4_status_message(status);
    }
}

std::string describeFailure(const zelmp4_file* file) {
    zelmp4_failure failure{};
    failure.size = sizeof failure;
    // When the failure record cannot be had, the words for ZELMP4_NO_MEMORY stand in for it.
    if (zelmp4_last_failure(file, &failure) != ZELMP4_OK) {
        return describeStatus(ZELMP4_NO_MEMORY);
    }
    return describeStatus(failure.status, failure.busy_with, failure.cleanup);
}

namespace {

// What the system says of opening the file for reading and writing.
std::optional<std::string> systemBlocker(const std::string& path) {
    struct stat info {};
    if (statPath(path, info) != 0) {
        // ENOTDIR means that a part of the path before its last name is not a folder, so there is
        // no such file either.
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::string("is a directory");
    }
    // Settled before the open, as opening a device can have effects of its own.
    if (!S_ISREG(info.st_mode)) {
        return std::string("not a regular file");
    }
    // Neither O_CREAT nor O_TRUNC is passed: the trial must not make a file or empty one.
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

// UINT64_MAX when the system does not tell, so that an unknown amount is not taken for a full disk
// by explainUnwrittenEdit.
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
    // statvfs counts blocks in units of f_frsize, not f_bsize: 1000 blocks of 4096 bytes are
    // 4096000 bytes free.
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
    // The file clock's epoch differs between systems, so this number serves for comparing with
    // another from identify, not as a date. A time that cannot be read becomes 0, and the identity
    // is still returned.
    const int64_t changedNs =
        error ? 0
              : static_cast<int64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count());
    return FileIdentity{info.st_dev, info.st_ino, static_cast<uint64_t>(info.st_size), changedNs};
}

std::optional<std::string> findEditBlocker(const std::string& path) {
    // A cause found here ends the search, so the library is asked just about a regular file that
    // the system opens for reading and writing.
    if (std::optional<std::string> blocker = systemBlocker(path)) {
        return blocker;
    }
    zelmp4_file* file = nullptr;
    const int status = zelmp4_open(path.c_str(), ZELMP4_EDIT, nullptr, &file);
    std::optional<std::string> blocker;
    if (status != ZELMP4_OK) {
        // A handle left by a failed open tells more than the status, such as who keeps the file
        // busy.
        blocker = file != nullptr ? describeFailure(file) : describeStatus(status);
    }
    // Freed after describeFailure has read it, and after a successful trial open too.
    zelmp4_free(file);
    return blocker;
}

std::string explainUnwrittenEdit(const std::string& path, const FileIdentity& before, uint64_t addedBytes) {
    const std::optional<FileIdentity> now = identify(path);
    if (!now) {
        return "the file was removed while it was being edited";
    }
    // Comes before the checks below, which would otherwise describe the file that took this one's
    // place. A changed size or time does not count here.
    if (now->device != before.device || now->inode != before.inode) {
        return "another program replaced the file while it was being edited";
    }
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return *blocker;
    }
#ifndef _WIN32  // Windows has no limit on the size of a process's files
    struct rlimit limit {};
    // With a limit of 1048576 bytes, a file of 1000000 that needs about 100000 more would reach
    // 1100000 and is reported. RLIM_INFINITY means no limit and is ruled out first.
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        now->size + addedBytes > limit.rlim_cur) {
        return "the file would pass the process's file-size limit (" + std::to_string(limit.rlim_cur) +
               " bytes; see ulimit -f)";
    }
#endif
    const uint64_t available = freeBytes(path);
    // Asks for 4096 bytes beyond the estimate: an edit that adds 10000 counts as short of room
    // below 14096 free.
    if (available < addedBytes + 4096) {
        return "the disk is full (" + std::to_string(available) + " bytes free)";
    }
    // editFile recognizes this answer by its opening words, "the library did not save", and then
    // prefers the library's own cause. Changing them here means changing them there.
    return "the library did not save the changes, for a reason it does not report";
}

namespace {

// Absent for ZELMP4_FALLBACK_NONE alone, which is how callers tell that there is nothing to warn
// of. The phrases follow a colon in editFile's warning, so they start in lower case and have no
// full stop.
std::optional<std::string> describeFallback(int fallback) {
    switch (fallback) {
        case ZELMP4_FALLBACK_NONE:
            return std::nullopt;
        case ZELMP4_FALLBACK_HARD_LINKS:
            return "the file has a second hard link";
        case ZELMP4_FALLBACK_FOLDER:
            return "its folder may not be written";
        case ZELMP4_FALLBACK_OWNER:
            return "a new copy could not keep the file's owner, group and permissions";
        case ZELMP4_FALLBACK_ATTRIBUTES:
            return "its ACL or extended attributes could not be copied";
        case ZELMP4_FALLBACK_DISK_ROOM:
            return "the disk has no room for a second copy";
        case ZELMP4_FALLBACK_SIZE_LIMIT:
            return "a new copy would pass the file-size limit";
        case ZELMP4_FALLBACK_IN_USE:
            return "another program holds the file";
        case ZELMP4_FALLBACK_RENAME_FAILED:
            return "renaming the new copy over the file failed (an input/output error)";
        case ZELMP4_FALLBACK_WRITE_FAILED:
            return "writing a new copy to the disk failed (an input/output error)";
        case ZELMP4_FALLBACK_LAYOUT:
            return "its layout keeps the media in place";
        case ZELMP4_FALLBACK_MOVED:
            return "it was renamed or moved while it was being edited";
        default:
            return std::string(zelmp4_fallback_message(fallback));
    }
}

}  // namespace

// Call it on the handle after zelmp4_save: saveOnce ignores what that call returns, so a failed
// save is known through this outcome.
SaveOutcome saveOutcome(const zelmp4_file* file, const std::string& path) {
    SaveOutcome outcome;
    zelmp4_save_report report{};
    report.size = sizeof report;
    // Without a report the outcome holds a failure and its defaults: nothing written, no fallback,
    // not moved.
    if (zelmp4_last_save(file, &report) != ZELMP4_OK) {
        outcome.failure = describeFailure(file);
        return outcome;
    }
    if (report.status != ZELMP4_OK) {
        zelmp4_failure failure{};
        failure.size = sizeof failure;
        // The report has the status and the cleanup; what kept the file busy comes from the
        // failure record.
        zelmp4_last_failure(file, &failure);
        outcome.failure = describeStatus(report.status, failure.busy_with, report.cleanup);
    }
    // Taken from the report whatever its status, so wrote may be true beside a failure.
    outcome.wrote = report.written != 0;
    outcome.faststartLost = describeFallback(report.fallback);
    // Asked just after a successful save; the path counts as left behind when identify finds
    // nothing there. editFile then skips reading the file back.
    outcome.movedAway = report.status == ZELMP4_OK && !identify(path);
    return outcome;
}

}  // namespace zel::tool
