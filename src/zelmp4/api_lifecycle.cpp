// The calls that make, close and free handles, and those that describe.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zelmp4/caller_struct.h"
#include "zelmp4/file_handle.h"

using zel::api::recordFailure;

extern "C" {

ZELMP4_API int ZELMP4_CCONV zelmp4_version(void) {
    return ZELMP4_LIB_VERSION_NUMBER;
}

ZELMP4_API const char* ZELMP4_CCONV zelmp4_version_text(void) {
    return ZELMP4_LIB_VERSION_TEXT;
}

// Once the handle is allocated, the caller gets it even when the open fails, so that
// zelmp4_last_failure can tell why; it must then still go to zelmp4_free. Just a null file
// argument or a failed allocation leaves no handle.
ZELMP4_API int ZELMP4_CCONV zelmp4_open(const char* path, int mode, const zelmp4_open_options* options,
                                        zelmp4_file** file) {
    if (file == nullptr)
        return ZELMP4_MISUSE;
    *file = nullptr;
    zelmp4_file* opened = new (std::nothrow) zelmp4_file;
    if (opened == nullptr)
        return ZELMP4_NO_MEMORY;
    *file = opened;
    if (path == nullptr)
        return recordFailure(*opened, ZELMP4_MISUSE);
    if (mode != ZELMP4_READ && mode != ZELMP4_EDIT)
        return recordFailure(*opened, ZELMP4_INVALID);
    if (options != nullptr) {
        // A struct too small to hold the wait is one the caller did not fill.
        if (options->size < offsetof(zelmp4_open_options, lock_wait_ms) + sizeof options->lock_wait_ms)
            return recordFailure(*opened, ZELMP4_MISUSE);
        // Any negative wait selects the default, while 0 is kept as 0.
        opened->lockWaitMs = options->lock_wait_ms < 0 ? zel::api::kDefaultLockWaitMs : options->lock_wait_ms;
    }
    try {
        opened->path = path;
        opened->mode = mode;
        // The scope object must stay alive across openContainer; it ends after the return value is
        // computed. The catches below keep exceptions from crossing the C interface.
        const zel::api::LockWaitScope wait(opened->lockWaitMs);
        return zel::api::openContainer(*opened);
    } catch (const std::bad_alloc&) {
        return recordFailure(*opened, ZELMP4_NO_MEMORY);
    } catch (...) {
        return recordFailure(*opened, ZELMP4_INTERNAL);
    }
}

// Drops the container and the queued edits but keeps the handle, so its last failure can still be
// read. Unsaved edits are lost.
ZELMP4_API int ZELMP4_CCONV zelmp4_close(zelmp4_file* file) {
    if (file == nullptr)
        return ZELMP4_MISUSE;
    try {
        zel::api::dropContainer(*file);
        file->edits.clear();
    } catch (...) {
        // Closing lets go of memory only; nothing here can be undone.
    }
    return ZELMP4_OK;
}

ZELMP4_API void ZELMP4_CCONV zelmp4_free(zelmp4_file* file) {
    if (file == nullptr)
        return;
    zelmp4_close(file);
    delete file;
}

ZELMP4_API void ZELMP4_CCONV zelmp4_buffer_free(void* buffer) {
    // A null buffer is fine, since std::free ignores it.
    std::free(buffer);
}

ZELMP4_API int ZELMP4_CCONV zelmp4_last_failure(const zelmp4_file* file, zelmp4_failure* failure) {
    if (file == nullptr)
        return ZELMP4_MISUSE;
    return zel::api::copyToCaller(file->failure, failure);
}

}  // extern "C"
