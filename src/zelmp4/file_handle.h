// What stands behind a zelmp4_file: the container layer's handle of the
// open file, the edits queued for the next save, what has been read of the
// file so far, and the last failure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mp4/container.h"
#include "mp4/container_status.h"
#include "zelmp4/edit_queue.h"
#include "zelmp4/file_snapshot.h"
#include "zelmp4/zelmp4.h"

namespace zel::api {
// The wait of an open that chose none, as long as the exports' editor waits.
constexpr int32_t kDefaultLockWaitMs = 5000;
}  // namespace zel::api

struct zelmp4_file {
    std::string path;  // as the caller gave it: a save opens it again
    int mode = ZELMP4_READ;
    // Always a chosen wait, so that handles of one file in two threads wait
    // for each other.
    int32_t lockWaitMs = zel::api::kDefaultLockWaitMs;
    // Null once closed (or when the open failed).
    MP4FileHandle container = MP4_INVALID_FILE_HANDLE;
    zel::api::EditQueue edits;
    // Read on first use, dropped whenever the container handle changes.
    zel::api::FileSnapshot snapshot;
    zelmp4_failure failure{sizeof(zelmp4_failure), ZELMP4_OK, 0,
                           ZELMP4_FALLBACK_NONE,   ZELMP4_OK, ZELMP4_BUSY_NONE};
    // The last save's outcome; status -1 before the first one.
    zelmp4_save_report lastSave{sizeof(zelmp4_save_report), -1, 0, ZELMP4_FALLBACK_NONE, ZELMP4_OK};
    // Set when the running call recorded its failure with its cause.
    bool failureRecorded = false;
};

namespace zel::api {

// What a call needs of its handle before it may start.
enum class Needs { openFile, editableFile };

// Runs body (returning a zelmp4_status) on a handle that is fit for it,
// under the handle's lock wait, with every exception turned into a status;
// a failure is recorded in the handle. Null handle: MISUSE.
template <typename Body>
int runCall(zelmp4_file* file, Needs needs, Body body);

// Records a failed call's status in the handle (notes and OK leave it).
int recordFailure(zelmp4_file& file, int status, int systemError = 0);

// The status the container layer's outcome stands for.
int statusFromContainer(ZelMp4Status status);
int fallbackFromContainer(ZelMp4Fallback fallback);
// Who kept the file busy, for the container's status of a failed open or save.
int busyWithFromContainer(ZelMp4Status status);

// Opens path for the handle's mode (under a LockWaitScope); records the outcome.
int openContainer(zelmp4_file& file);
// Lets the container handle go without writing (edits not applied are lost).
void dropContainer(zelmp4_file& file);

}  // namespace zel::api

#include "zelmp4/run_call.h"
