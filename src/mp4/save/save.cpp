#include "mp4/save/save.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "mp4/container.h"
#include "mp4/last_status.h"
#include "mp4/save/replacement_file.h"
#include "mp4/save/rewrite.h"
#include "platform/file_size_limit.h"

namespace zel::mp4 {

namespace {

// Zeros go out in pieces from one static buffer, so that clearing a large
// old `moov` needs no memory of its own (the buffer's pages are the
// system's shared zero page until written, and it never is).
bool writeZeros(FileIo& io, uint64_t offset, uint64_t length) {
    constexpr uint64_t kPiece = 1 << 20;
    static const uint8_t kZeros[kPiece] = {};
    for (uint64_t done = 0; done < length;) {
        const uint64_t piece = std::min(length - done, kPiece);
        if (!io.writeAt(offset + done, kZeros, piece))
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

}  // namespace

namespace {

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

namespace {

// Records the cause of a failed write, read or sync from errno.
bool failedWithErrno() {
    recordStatus(statusFromErrno(errno));
    return false;
}

bool ranPlan(FileIo& io, const SavePlan& plan) {
    errno = 0;
    switch (runSavePlan(io, plan)) {
        case PlanRun::done:
            return true;
        case PlanRun::failed:
            return failedWithErrno();
        case PlanRun::failedAfterCommit:
            recordClearingFailure(statusFromErrno(errno));
            return false;
    }
    return false;
}

bool failedWith(ZelMp4Status status) {
    recordStatus(status);
    return false;
}

// Samples that lie past the end of the file rule out every placement that
// writes past a sample, and a rewrite cannot copy them: the file was cut.
bool samplesPastEnd(const Mp4File& file) {
    return !file.chunksAtOpen.empty() && file.chunksAtOpen.back().end > file.fileSize;
}

}  // namespace

namespace {

// Readers wait while bytes of the file change (in-place writes, the rename
// of a rewrite), so that none sees a save half done; they hold the range
// only inside a call, so the wait is short. A rewrite's copy reads the
// original alone and keeps no reader waiting.
bool holdReaders(Mp4File& file, FileLock& saving) {
    const ZelMp4Status held = saving.acquire(*file.io, LockRange::saves, LockKind::exclusive);
    if (held == ZelMp4StatusOk)
        return true;
    recordStatus(held);
    return false;
}

}  // namespace

bool saveFile(Mp4File& file) {
    if (!file.writable)
        return false;
    recordFallback(ZelMp4FallbackNone);
    MetadataBlock builder;
    if (!builder.prepare(file))
        return failedWith(ZelMp4StatusIoError);
    // A new file an interrupted rewrite left beside this one is of no use.
    removeLeftoverReplacement(file.path);
    FileLock saving;
    SavePlan plan;
    PlanOutcome outcome = planSave(file, builder, plan, true);
    if (outcome == PlanOutcome::needsRewrite) {
        errno = 0;
        switch (rewriteFile(file, builder, [&] { return holdReaders(file, saving); })) {
            case RewriteOutcome::replaced:
                return true;
            case RewriteOutcome::failed:
                return failedWithErrno();
            case RewriteOutcome::refused:
                break;
        }
        outcome = planSave(file, builder, plan, false);
    }
    switch (outcome) {
        case PlanOutcome::nothingToWrite:
            return true;
        case PlanOutcome::ready:
            return holdReaders(file, saving) && ranPlan(*file.io, plan);
        case PlanOutcome::needsRewrite:
        case PlanOutcome::noRoom:
            return failedWith(samplesPastEnd(file) ? ZelMp4StatusTruncated : ZelMp4StatusNoRoom);
        case PlanOutcome::invalid:
            return failedWith(ZelMp4StatusIoError);
        case PlanOutcome::unsupported:
            return failedWith(ZelMp4StatusMalformed);
    }
    return false;
}

bool closeFile(Mp4File* file) {
    std::unique_ptr<Mp4File> owned(file);
    if (!file)
        return true;
    if (file->writable && file->failedRead != ZelMp4StatusOk)
        return failedWith(file->failedRead);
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
