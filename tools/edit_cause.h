// Why a file cannot be edited, or why an edit did not reach it, in words a
// user can act on. The exports only say that something failed; these
// findings come from the tool's own view of the file: an open for
// modification through the container layer, and what the system says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

#include "mp4/container.h"
#include "mp4/container_status.h"

namespace zel::tool {

#ifndef ZEL_SYSTEM_MP4V2
// The container layer's cause in words: "not an MP4 file", "truncated: ...",
// "no movie box: an image or a media segment".
std::string describeStatus(ZelMp4Status status);
#endif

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

// Whether the tool's own last save (the close of its handle for
// modification) wrote to the file: the container layer's word, read before
// the next open for modification. The system's MP4v2 keeps none, so there
// it is whether the file now differs from `before` as the system shows it.
bool lastSaveWrote(const std::string& path, const std::optional<FileIdentity>& before);

// Why the tool's own last save through the container layer failed, when the
// layer can say; absent when it cannot.
std::optional<std::string> lastSaveFailure();

// Whether the tool's own last save succeeded, by the container layer's
// word, while the path no longer leads to the file (renamed or moved
// meanwhile): the file then cannot be read back by the path.
bool savedButMovedAway(const std::string& path);

// Why the tool's own last save put the metadata after the media of a file
// that had it in front (which players that stream the file need), when it
// did so.
std::optional<std::string> faststartGivenUp();

}  // namespace zel::tool
