// The executor of save plans, with its roll-back.
#include "mp4/save/plan_run.h"

#include <algorithm>
#include <cerrno>

#include "mp4/save/zero_bytes.h"
#include "platform/file_size_limit.h"

namespace zel::mp4 {

namespace {

// Zeros go out in pieces from the one static buffer, so that clearing a
// large old `moov` needs no memory of its own.
bool writeZeros(FileIo& io, uint64_t offset, uint64_t length) {
    for (uint64_t done = 0; done < length;) {
        const uint64_t piece = std::min(length - done, kZeroBytesSize);
        if (!io.writeAt(offset + done, zeroBytes(), piece))
            return false;
        done += piece;
    }
    return true;
}

bool runStep(FileIo& io, const SaveStep& step) {
    switch (step.kind) {
        case SaveStep::Kind::write:
            return io.writeAt(step.offset, step.data(), step.writeSize());
        case SaveStep::Kind::zero:
            return writeZeros(io, step.offset, step.length);
        case SaveStep::Kind::truncate:
            return io.truncate(step.offset);
        case SaveStep::Kind::sync:
            return step.sameSize ? io.syncData() : io.sync();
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
            size = std::max(size, step.offset + step.writeSize());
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

// The end of the last byte the plan writes.
uint64_t highestOffset(const SavePlan& plan) {
    uint64_t end = 0;
    for (const SaveStep& step : plan.steps) {
        if (step.kind == SaveStep::Kind::write)
            end = std::max(end, step.offset + step.writeSize());
        else if (step.kind == SaveStep::Kind::zero)
            end = std::max(end, step.offset + step.length);
    }
    return end;
}

}  // namespace

PlanRun runSavePlan(FileIo& io, const SavePlan& plan) {
    // A write past the process's file-size limit would raise SIGXFSZ, which
    // ends the host unless it chose otherwise: the plan is refused whole,
    // before its first write.
    if (!platform::fileSizeLimitAllows(highestOffset(plan))) {
        errno = EFBIG;
        return PlanRun::failed;
    }
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        errno = 0;
        if (runStep(io, plan.steps[i]))
            continue;
        // The cause is the failed step's, not the roll-back's.
        const int error = errno;
        // Past the commit the new metadata is durable and stays; the save
        // still failed.
        const bool committed = plan.committedBeforeStart || i > plan.commitStep;
        if (!committed)
            rollBack(io, plan, i);
        errno = error;
        return committed ? PlanRun::failedAfterCommit : PlanRun::failed;
    }
    return PlanRun::done;
}

}  // namespace zel::mp4
