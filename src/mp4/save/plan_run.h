// Running a save plan: its steps in order, and on a failure before the
// commit, the undo bytes of those done, newest first.
#pragma once

#include "mp4/boxes/file_io.h"
#include "mp4/save/save_plan.h"

namespace zel::mp4 {

enum class PlanRun {
    done,
    failed,             // rolled back: the file shows its old metadata
    failedAfterCommit,  // the new metadata is live and stays
};

// Runs a plan. A step that fails up to the commit is undone with the steps
// before it, newest first. errno is the failed step's.
PlanRun runSavePlan(FileIo& io, const SavePlan& plan);

}  // namespace zel::mp4
