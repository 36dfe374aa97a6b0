// Why a file cannot be edited, or why an edit did not reach it, in words a
// user can act on: the library's status and cause, and what the system
// says of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

#include <zelmp4/zelmp4.h>

namespace zel::tool {

// A library status in words: "not an MP4 file", "truncated: ...", "no movie
// box: an image or a media segment"; busyWith (a ::zelmp4_busy_with) tells
// an editor's lock from a save, cleanup why the old copy stayed.
std::string describeStatus(int status, int busyWith = ZELMP4_BUSY_NONE, int cleanup = ZELMP4_OK);

// The cause of the handle's last failure in words.
std::string describeFailure(const zelmp4_file* file);

// Who the file is, to see afterwards whether another program replaced it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    int64_t changedNs = 0;  // the time of the last write

    // Whether the file is as it was by what the system shows; blind to a
    // same-size write within the step of the file's times.
    bool sameState(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               changedNs == other.changedNs;
    }
};
std::optional<FileIdentity> identify(const std::string& path);

// Why the file cannot be opened for modification ("no such file",
// "permission denied", "not an MP4 file", "being edited by another
// process"); absent when it can. The trial open is closed unchanged, which
// writes nothing.
std::optional<std::string> findEditBlocker(const std::string& path);

// Why an edit that needed about addedBytes more bytes did not reach the
// file, which was `before` when the edit began: the most specific cause that
// can be shown.
std::string explainUnwrittenEdit(const std::string& path, const FileIdentity& before, uint64_t addedBytes);

// What a save through a handle did, by the library's word.
struct SaveOutcome {
    std::optional<std::string> failure;  // why it failed; absent when it saved
    bool wrote = false;                  // it wrote to the file
    // Why it put the metadata after the media of a file that had it in
    // front (which players that stream the file need), when it did so.
    std::optional<std::string> faststartLost;
    // It saved while the path no longer leads to the file (renamed or moved
    // meanwhile): the file then cannot be read back by the path.
    bool movedAway = false;
};
SaveOutcome saveOutcome(const zelmp4_file* file, const std::string& path);

}  // namespace zel::tool
