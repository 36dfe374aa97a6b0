// Saving the queued edits, and previewing where a save would put them.
//
// The container layer writes a handle's changes when it closes the handle,
// so both calls end by opening the file again for the caller.
#include <cerrno>

#include "mp4/container_status.h"
#include "mp4/copy_progress.h"
#include "mp4/mp4_file.h"
#include "mp4/save_preview.h"
#include "zelmp4/caller_struct.h"
#include "zelmp4/edit_apply.h"

using zel::api::Needs;
using zel::api::runCall;

namespace {

// The caller's callback, reached through the layer's own (the calling
// conventions of the two may differ on 32-bit Windows).
struct Progress {
    zelmp4_progress_callback callback = nullptr;
    void* context = nullptr;
};

void forwardProgress(uint64_t copied, uint64_t total, void* context) {
    const Progress& progress = *static_cast<const Progress*>(context);
    progress.callback(copied, total, progress.context);
}

class ProgressScope {
public:
    explicit ProgressScope(const Progress& progress) {
        if (progress.callback != nullptr)
            ZelMp4SetCopyProgress(forwardProgress, const_cast<Progress*>(&progress));
    }
    ~ProgressScope() { ZelMp4SetCopyProgress(nullptr, nullptr); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

// Applies the queue; when it cannot be applied, nothing of it is saved.
int applyOrDrop(zelmp4_file& file) {
    const int status = zel::api::applyEdits(file);
    if (status != ZELMP4_OK)
        zel::mp4::fileFromHandle(file.container)->modified = false;
    return status;
}

// Opens the file again after the container handle was closed; a failure
// leaves the handle closed, and is the call's outcome.
int reopen(zelmp4_file& file, int status) {
    file.snapshot.clear();
    const int reopened = zel::api::openContainer(file);
    return reopened != ZELMP4_OK ? reopened : status;
}

int placementOf(ZelMp4SavePlacement placement, int& status) {
    status = ZELMP4_OK;
    switch (placement) {
        case ZelMp4SaveUnchanged:
            return ZELMP4_SAVE_UNCHANGED;
        case ZelMp4SaveInPlace:
            return ZELMP4_SAVE_IN_PLACE;
        case ZelMp4SaveAtEnd:
            return ZELMP4_SAVE_AT_END;
        case ZelMp4SaveRewrite:
            return ZELMP4_SAVE_REWRITE;
        case ZelMp4SaveNoRoom:
            return ZELMP4_SAVE_NO_ROOM;
        case ZelMp4SaveBrokenLayout:
            status = ZELMP4_CORRUPT;
            return ZELMP4_SAVE_NO_ROOM;
        case ZelMp4SaveInvalid:
            break;
    }
    status = ZELMP4_INVALID;
    return ZELMP4_SAVE_NO_ROOM;
}

int save(zelmp4_file& file, const zelmp4_save_options* options) {
    Progress progress;
    if (options != nullptr) {
        if (options->size <
            offsetof(zelmp4_save_options, progress_context) + sizeof options->progress_context)
            return ZELMP4_MISUSE;
        progress = {options->progress, options->progress_context};
    }
    file.lastSave =
        zelmp4_save_report{sizeof(zelmp4_save_report), ZELMP4_INTERNAL, 0, ZELMP4_FALLBACK_NONE, ZELMP4_OK};
    if (const int status = applyOrDrop(file)) {
        file.lastSave.status = status;
        zel::api::dropContainer(file);
        return reopen(file, status);
    }
    int systemError = 0;
    {
        const ProgressScope watching(progress);
        errno = 0;
        MP4Close(file.container, 0);
        systemError = errno;
    }
    file.container = MP4_INVALID_FILE_HANDLE;
    const ZelMp4Status closed = ZelMp4LastStatus();
    const int status = zel::api::statusFromContainer(closed);
    file.failure.fallback = zel::api::fallbackFromContainer(ZelMp4LastFallback());
    file.lastSave.status = status;
    file.lastSave.written = ZelMp4LastCloseWrote() ? 1 : 0;
    file.lastSave.fallback = file.failure.fallback;
    if (status == ZELMP4_OK || status == ZELMP4_SAVED_UNTIDY) {
        file.edits.clear();
        file.failure.cleanup = status == ZELMP4_SAVED_UNTIDY
                                   ? zel::api::statusFromContainer(ZelMp4LastClearingFailure())
                                   : ZELMP4_OK;
        file.lastSave.cleanup = file.failure.cleanup;
    } else {
        zel::api::recordFailure(file, status, systemError);
        file.failure.busy_with = zel::api::busyWithFromContainer(closed);
    }
    return reopen(file, status);
}

}  // namespace

extern "C" {

ZELMP4_API int ZELMP4_CCONV zelmp4_save(zelmp4_file* file, const zelmp4_save_options* options) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) { return save(f, options); });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_last_save(const zelmp4_file* file, zelmp4_save_report* report) {
    if (file == nullptr || report == nullptr)
        return ZELMP4_MISUSE;
    if (file->lastSave.status < 0)
        return report->size < 8 ? int(ZELMP4_MISUSE) : int(ZELMP4_NOT_FOUND);
    return zel::api::copyToCaller(file->lastSave, report);
}

ZELMP4_API int ZELMP4_CCONV zelmp4_preview_save(zelmp4_file* file, int* placement) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        if (placement == nullptr)
            return int(ZELMP4_MISUSE);
        *placement = ZELMP4_SAVE_UNCHANGED;
        int status = applyOrDrop(f);
        if (status == ZELMP4_OK)
            *placement = placementOf(ZelMp4PreviewSave(f.container), status);
        // The preview dropped the changes: this close writes nothing.
        zel::api::dropContainer(f);
        return reopen(f, status);
    });
}

}  // extern "C"
