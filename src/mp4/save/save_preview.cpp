// Where a handle's pending changes would go, planned and then dropped.
#include "mp4/save_preview.h"

#include "mp4/save/save_planner.h"

// Plans the save that a handle's pending changes would need and turns the result into a placement
// code, without running a step of the plan. The modified flag is cleared before planning, so a
// second call with no new change in between answers unchanged. Exceptions end here as the invalid
// result, because callers reach this through a C interface.
extern "C" ZelMp4SavePlacement ZelMp4PreviewSave(MP4FileHandle hFile) {
    try {
        zel::mp4::Mp4File* file = zel::mp4::fileFromHandle(hFile);
        if (file == nullptr || !file->writable) {
            return ZelMp4SaveInvalid;
        }
        if (!file->modified) {
            return ZelMp4SaveUnchanged;
        }
        // Dropped first: whatever the plan finds, the close writes nothing.
        file->modified = false;
        zel::mp4::MetadataBlock builder;
        zel::mp4::SavePlan plan;
        if (!builder.prepare(*file)) {
            return ZelMp4SaveInvalid;
        }
        const zel::mp4::PlanOutcome outcome = zel::mp4::planSave(*file, builder, plan);
        // Tested before the outcome, since the planner can set this flag and still return ready or
        // noRoom.
        if (plan.rewriteKeepsLayout) {
            return ZelMp4SaveRewrite;
        }
        switch (outcome) {
            case zel::mp4::PlanOutcome::nothingToWrite:
                return ZelMp4SaveUnchanged;
            case zel::mp4::PlanOutcome::ready:
                // A two-phase plan counts as in place.
                return plan.appended ? ZelMp4SaveAtEnd : ZelMp4SaveInPlace;
            case zel::mp4::PlanOutcome::noRoom:
                return ZelMp4SaveNoRoom;
            case zel::mp4::PlanOutcome::invalid:
                return ZelMp4SaveInvalid;
            case zel::mp4::PlanOutcome::unsupported:
                return ZelMp4SaveBrokenLayout;
        }
        return ZelMp4SaveInvalid;
    } catch (...) {
        return ZelMp4SaveInvalid;
    }
}
