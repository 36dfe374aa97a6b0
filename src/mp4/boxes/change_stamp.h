// When a file last changed, as its file system keeps it: what lets a save
// know that nobody wrote since the open without reading the bytes again.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zel::mp4 {

// The change and modification times of a file, to the nanosecond. Every
// write, truncation or change of the times sets the change time to the
// clock's time, which no program can set back.
struct ChangeStamp {
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    // The change time lies a whole step of its file system's clock behind
    // the clock as it was before the times were taken, so that any write
    // after them gives a later change time: an equal stamp later means no
    // write. False on file systems whose times come from another machine's
    // clock or from a program (network and user-space file systems). A
    // program that keeps writing through a shared mapping into pages it
    // dirtied before the open changes no time until they are written back;
    // such a writer races every check a save can make, and is not caught.
    bool settled = false;

    bool operator==(const ChangeStamp& other) const {
        return changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const ChangeStamp& other) const { return !(*this == other); }
};

// The stamp of an open file; false where the system gives none this layer
// trusts (then a save reads the bytes back to see that they are unchanged).
bool stdioChangeStamp(std::FILE* file, ChangeStamp& stamp);

// Whether a change time `changed` is settled against `clockBefore`, the
// coarse clock read before it: behind it by at least the granularity its
// digits show (a time with no nanoseconds may come from a clock of whole
// seconds, or two seconds on FAT).
bool changeTimeSettled(int64_t changedSeconds, int64_t changedNanoseconds, int64_t clockSeconds,
                       int64_t clockNanoseconds);

}  // namespace zel::mp4
