// Adding steps to a save plan.
#include "mp4/save/plan_steps.h"

#include <algorithm>

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

// Appends steps to a SavePlan in the order they will run; the file itself is not touched here. A
// write carries its own bytes and optional undo bytes, or points into a shared block. Order
// matters beyond execution: addSync() has plannedSize() replay the steps added so far to choose
// the kind of flush.
std::vector<uint8_t> typeBytes(FourCc type) {
    std::vector<uint8_t> bytes;
    appendU32(bytes, type);
    return bytes;
}

void addWrite(SavePlan& plan, uint64_t offset, std::vector<uint8_t> bytes, std::vector<uint8_t> undo) {
    SaveStep step;
    step.kind = SaveStep::Kind::write;
    step.offset = offset;
    step.bytes = std::move(bytes);
    step.undo = std::move(undo);
    plan.steps.push_back(std::move(step));
}

// These steps carry no undo bytes, so rollBack() passes over them.
void addSharedWrite(SavePlan& plan, uint64_t offset, const SharedBlock& block, uint64_t begin,
                    uint64_t length) {
    for (uint64_t done = 0; done < length;) {
        uint64_t run = 0;
        if (!block->bytesAt(begin + done, run))
            break;  // past the block: nothing of it to write
        SaveStep step;
        step.kind = SaveStep::Kind::write;
        step.offset = offset + done;
        step.shared = block;
        step.sharedBegin = begin + done;
        // A piece ends the step early: 100 bytes with 60 left in the first piece become writes of
        // 60 and 40.
        step.length = std::min(run, length - done);
        done += step.length;
        plan.steps.push_back(std::move(step));
    }
}

void addTruncate(SavePlan& plan, uint64_t size) {
    SaveStep step;
    step.kind = SaveStep::Kind::truncate;
    step.offset = size;
    plan.steps.push_back(std::move(step));
}

void addZero(SavePlan& plan, uint64_t offset, uint64_t length) {
    SaveStep step;
    step.kind = SaveStep::Kind::zero;
    step.offset = offset;
    step.length = length;
    plan.steps.push_back(std::move(step));
}

// With an original size of 1000, a truncate to 800 and then 50 bytes written at 900 give 950.
uint64_t plannedSize(const SavePlan& plan) {
    uint64_t size = plan.originalSize;
    for (const SaveStep& step : plan.steps) {
        if (step.kind == SaveStep::Kind::truncate)
            size = step.offset;
        else if (step.kind == SaveStep::Kind::write)
            size = std::max(size, step.offset + step.writeSize());
        else if (step.kind == SaveStep::Kind::zero)
            size = std::max(size, step.offset + step.length);
    }
    return size;
}

void addSync(SavePlan& plan) {
    if (!plan.steps.empty() && plan.steps.back().kind == SaveStep::Kind::sync)
        return;
    SaveStep step;
    step.kind = SaveStep::Kind::sync;
    step.offset = plannedSize(plan);  // the file's size at this sync
    // Only the nearest earlier sync counts. If both stand at 1200 bytes, sameSize lets runStep()
    // call syncData() instead of sync().
    for (size_t i = plan.steps.size(); i-- > 0;) {
        if (plan.steps[i].kind == SaveStep::Kind::sync) {
            step.sameSize = plan.steps[i].offset == step.offset;
            break;
        }
    }
    plan.steps.push_back(std::move(step));
}

}  // namespace zel::mp4
