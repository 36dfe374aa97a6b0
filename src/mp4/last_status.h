// Records the outcome that ZelMp4LastStatus reports.
#pragma once

#include "mp4/container_status.h"

namespace zel::mp4 {

void recordStatus(ZelMp4Status status);
void recordFallback(ZelMp4Fallback fallback);

// A save whose new metadata is live failed after that, for `cause`.
void recordClearingFailure(ZelMp4Status cause);

void recordReadStatus(ZelMp4Status status);

// What ZelMp4LastCloseWrote reports: cleared as a close of a handle open
// for modification begins, set once its save touches the file.
void recordCloseWrote(bool wrote);

// The status a failed open, read, write or sync with this errno stands for.
ZelMp4Status statusFromErrno(int error);

}  // namespace zel::mp4
