#include "save.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "container.h"
#include "last_status.h"

namespace zel::mp4 {

namespace {

bool runStep(FileIo& io, const SaveStep& step) {
    switch (step.kind) {
        case SaveStep::Kind::write:
            return io.writeAt(step.offset, step.bytes.data(), step.bytes.size());
        case SaveStep::Kind::truncate:
            return io.truncate(step.offset);
        case SaveStep::Kind::sync:
            return io.sync();
    }
    return false;
}

// The smallest size the file had before step `failed`: every byte past it
// was written by this save and is cut off again.
uint64_t sizeToRestore(const SavePlan& plan, size_t failed) {
    uint64_t size = plan.originalSize;
    uint64_t smallest = size;
    for (size_t i = 0; i < failed; ++i) {
        const SaveStep& step = plan.steps[i];
        if (step.kind == SaveStep::Kind::truncate)
            size = step.offset;
        else if (step.kind == SaveStep::Kind::write)
            size = std::max(size, step.offset + step.bytes.size());
        smallest = std::min(smallest, size);
    }
    return smallest;
}

// Undoes steps failed..0, newest first. Stops at the first undo that cannot be
// made, since undoing an older step alone could leave the file without a live
// `moov`.
void rollBack(FileIo& io, const SavePlan& plan, size_t failed) {
    for (size_t i = failed + 1; i-- > 0;) {
        const SaveStep& step = plan.steps[i];
        if (step.undo.empty())
            continue;
        if (step.offset + step.undo.size() > io.size())
            return;
        if (!io.writeAt(step.offset, step.undo.data(), step.undo.size()))
            return;
    }
    const uint64_t restore = sizeToRestore(plan, failed);
    if (io.size() > restore)
        io.truncate(restore);
    io.sync();
}

}  // namespace

bool runSavePlan(FileIo& io, const SavePlan& plan) {
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        errno = 0;
        if (!runStep(io, plan.steps[i])) {
            // The cause is the failed step's, not the roll-back's.
            const int error = errno;
            rollBack(io, plan, i);
            errno = error;
            return false;
        }
    }
    return true;
}

namespace {

bool saveFile(Mp4File& file) {
    if (!file.writable)
        return false;
    SavePlan plan;
    switch (planSave(file, plan)) {
        case PlanOutcome::nothingToWrite:
            return true;
        case PlanOutcome::ready:
            if (runSavePlan(*file.io, plan))
                return true;
            recordStatus(statusFromErrno(errno));
            return false;
        case PlanOutcome::noRoom:
            recordStatus(ZelMp4StatusNoRoom);
            return false;
        case PlanOutcome::invalid:
            recordStatus(ZelMp4StatusIoError);
            return false;
    }
    return false;
}

}  // namespace

bool closeFile(Mp4File* file) {
    std::unique_ptr<Mp4File> owned(file);
    if (!file)
        return true;
    if (!file->modified) {
        if (file->writable)
            recordStatus(ZelMp4StatusOk);
        return true;
    }
    if (!fileUnchangedSinceOpen(*file))
        return false;
    if (!saveFile(*file))
        return false;
    recordStatus(ZelMp4StatusOk);
    return true;
}

}  // namespace zel::mp4

void MP4Close(MP4FileHandle hFile, uint32_t /*flags*/) {
    try {
        zel::mp4::closeFile(zel::mp4::fileFromHandle(hFile));
    } catch (...) {
        // closeFile owns the handle from its first line, so it is released.
    }
}
