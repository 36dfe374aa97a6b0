// Saving a modified file at its close: the plan, a rewrite where only
// that keeps the layout, and the outcome recorded for the host.
#include "mp4/save/save.h"

#include <cerrno>
#include <memory>

#include "mp4/container.h"
#include "mp4/last_status.h"
#include "mp4/save/file_unchanged.h"
#include "mp4/save/plan_run.h"
#include "mp4/save/replacement_file.h"
#include "mp4/save/rewrite.h"
#include "mp4/save/save_planner.h"

namespace zel::mp4 {

namespace {

// Records the cause of a failed write, read or sync from errno.
bool failedWithErrno() {
    recordStatus(statusFromErrno(errno));
    return false;
}

bool ranPlan(FileIo& io, const SavePlan& plan) {
    errno = 0;
    // A plan that fails part way may have written some of it.
    recordCloseWrote(true);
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
    if (saving.acquire(*file.io, LockRange::saves, LockKind::exclusive))
        return true;
    recordStatus(ZelMp4StatusBusy);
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
    const PlanOutcome outcome = planSave(file, builder, plan);
    if (plan.rewriteKeepsLayout) {
        errno = 0;
        switch (rewriteFile(file, builder, [&] { return holdReaders(file, saving); })) {
            case RewriteOutcome::replaced:
                recordCloseWrote(true);
                return true;
            case RewriteOutcome::failed:
                return failedWithErrno();
            case RewriteOutcome::refused:
                break;  // the plan's place in the file, then
        }
    }
    switch (outcome) {
        case PlanOutcome::nothingToWrite:
            return true;
        case PlanOutcome::ready:
            return holdReaders(file, saving) && ranPlan(*file.io, plan);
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
    if (file->writable)
        recordCloseWrote(false);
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
