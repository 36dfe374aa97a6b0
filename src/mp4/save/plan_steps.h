// The steps a plan is made of, added one by one: writes (small ones of their
// own bytes, large ones from the shared block), zeros, truncates and the
// syncs that order them.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/save/save_plan.h"

namespace zel::mp4 {

// A box type's four bytes, as a write of them.
std::vector<uint8_t> typeBytes(FourCc type);

void addWrite(SavePlan& plan, uint64_t offset, std::vector<uint8_t> bytes, std::vector<uint8_t> undo = {});

// Writes [begin, begin + length) of the shared block at `offset`, without a
// copy: one write for each of the block's pieces it covers.
void addSharedWrite(SavePlan& plan, uint64_t offset, const SharedBlock& block, uint64_t begin,
                    uint64_t length);

void addTruncate(SavePlan& plan, uint64_t size);
void addZero(SavePlan& plan, uint64_t offset, uint64_t length);

// Every sync orders: the writes before it reach the disk before any write
// after it. A sync right after another orders nothing more and is left out.
// Where the file's size is what it was at this save's sync before, the data
// alone needs flushing; the first sync of a save flushes everything, since
// what the file's size was before the save is not known to be durable.
void addSync(SavePlan& plan);

// The file's size once every step so far has run.
uint64_t plannedSize(const SavePlan& plan);

}  // namespace zel::mp4
