// A complete new version of a file, built beside it in the same directory
// under a hidden name and then renamed over it, so that a crash leaves
// either the untouched original or the complete new file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mp4/boxes/file_io.h"
#include "mp4/container_status.h"

namespace zel::mp4 {

// Copied between offsets that are both multiples of this, the media's pages
// line up with the page cache's large pieces on both sides, and the kernel
// copies them at about twice the speed (an hour of AAC: 35 ms instead of 56,
// sync included) of offsets aligned to 4 KiB only.
constexpr uint64_t kCopyAlignment = 64 * 1024;

// What the new file will be: its size, and the byte ranges of the original
// that are copied into it.
// Bytes held elsewhere, written in order as one run.
struct ByteSpan {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

struct ReplacementShape {
    struct Copy {
        uint64_t from = 0;
        uint64_t length = 0;
    };
    uint64_t size = 0;
    std::vector<Copy> copies;
};

class ReplacementFile {
public:
    // moved: refused, since the original's name no longer names it (it was
    // renamed or replaced meanwhile).
    enum class Outcome { replaced, refused, moved, failed };

    // Creates the hidden file beside `path` (the file's own name, not a link
    // to it), after removing one an earlier save left behind, and gives it
    // the original's owner, group, permissions and extended attributes
    // (ACLs among them) before anything is copied. `original` is the handle
    // the editor holds, locked and checked: every read of the original goes
    // through it, never through the path, which another program may have
    // pointed at another file since. Null (refused, with the reason) when
    // the original has more than one hard link, the folder cannot be
    // written, the new file cannot be made the original's in owner, group,
    // mode or attributes, it would pass the process's file-size limit, or
    // the disk has no room for it (the holes of a sparse original take
    // none).
    static std::unique_ptr<ReplacementFile> create(const std::string& path, NativeHandle original,
                                                   const ReplacementShape& shape, ZelMp4Fallback& refusal);
    // Removes the hidden file unless it replaced the original.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool write(uint64_t offset, const void* data, uint64_t size);
    // Writes the spans one after the other from `offset`, as one step: a
    // big block goes out from where its pieces are held, never joined.
    bool write(uint64_t offset, const std::vector<ByteSpan>& spans);
    // Copies bytes of the original by the kernel (a clone where the file
    // system shares blocks), through a buffer where it cannot. Only the
    // data is copied: a hole of a sparse original stays a hole.
    bool copyFromOriginal(uint64_t from, uint64_t to, uint64_t size);
    // Gives it the original's permission bits again (writes may have
    // cleared set-ID bits); syncs it, renames it over the original and
    // syncs the directory. On Windows ReplaceFileW puts it in
    // place, carrying over the original's security descriptor, attributes
    // and named streams; another program's handle that does not share
    // delete access refuses it. refused: the original is untouched, and
    // `refusal` says why; failed: the new file stands but its name may not
    // be durable. `holdReaders` is called right before the rename, the one
    // step that changes what the original's name shows (readers need not
    // wait for the copy or the syncs before it): false refuses, as busy.
    Outcome replaceOriginal(ZelMp4Fallback& refusal, const std::function<bool()>& holdReaders);
    // A test stopped the rewrite as if the process had died.
    bool crashed() const;

    struct Handles;

private:
    explicit ReplacementFile(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

// The hidden name beside `path`.
std::string replacementPathFor(const std::string& path);
// Removes a hidden file an interrupted save left beside `path`.
void removeLeftoverReplacement(const std::string& path);

// Tests stop a rewrite at a step: a crash (the step and all after it never
// happen, nothing is cleaned up) or an error (the step fails).
enum class ReplacementStep { write, copy, sync, rename, syncDirectory };
enum class StepFault { none, crash, error };
using ReplacementStepHook = StepFault (*)(ReplacementStep);
void setReplacementStepHookForTesting(ReplacementStepHook hook);

// Tests act in the window between the check that the file is still the one
// opened and the rewrite's first look at it (another program swapping the
// path for a link, say).
using RewriteStartHook = void (*)(const std::string& path);
void setRewriteStartHookForTesting(RewriteStartHook hook);

}  // namespace zel::mp4
