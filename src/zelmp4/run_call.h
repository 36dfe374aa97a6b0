// The frame of every call on a handle: checks, the lock wait, exceptions.
#pragma once

#include <chrono>
#include <new>

#include "mp4/boxes/file_lock.h"

namespace zel::api {

// The thread's lock wait is the handle's for the length of one call.
class LockWaitScope {
public:
    explicit LockWaitScope(int32_t waitMs) { zel::mp4::setThreadLockWait(std::chrono::milliseconds(waitMs)); }
    ~LockWaitScope() { zel::mp4::setThreadLockWait(std::chrono::milliseconds(-1)); }
    LockWaitScope(const LockWaitScope&) = delete;
    LockWaitScope& operator=(const LockWaitScope&) = delete;
};

template <typename Body>
int runCall(zelmp4_file* file, Needs needs, Body body) {
    if (file == nullptr)
        return ZELMP4_MISUSE;
    if (file->container == MP4_INVALID_FILE_HANDLE)
        return recordFailure(*file, ZELMP4_CLOSED);
    if (needs == Needs::editableFile && file->mode != ZELMP4_EDIT)
        return recordFailure(*file, ZELMP4_READ_ONLY);
    int status = ZELMP4_INTERNAL;
    file->failureRecorded = false;
    try {
        const LockWaitScope wait(file->lockWaitMs);
        status = body(*file);
    } catch (const std::bad_alloc&) {
        status = ZELMP4_NO_MEMORY;
    } catch (...) {
        status = ZELMP4_INTERNAL;
    }
    return file->failureRecorded ? status : recordFailure(*file, status);
}

}  // namespace zel::api
