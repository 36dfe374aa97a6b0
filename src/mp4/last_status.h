// Records the outcome that ZelMp4LastStatus reports.
#pragma once

#include "mp4/container_status.h"

namespace zel::mp4 {

void recordStatus(ZelMp4Status status);
void recordFallback(ZelMp4Fallback fallback);

// The status a failed open, read, write or sync with this errno stands for.
ZelMp4Status statusFromErrno(int error);

}  // namespace zel::mp4
