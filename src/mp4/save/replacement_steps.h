// What the two platforms' replacement files share: the base of their
// handles, the test hook that stops a rewrite at a step, and the call made
// before the rewrite's first look at the file.
#pragma once

#include <cstdint>
#include <string>

#include "mp4/save/replacement_file.h"

namespace zel::mp4 {

// What the test hook lets each step do. False when the step may not run; a
// crash also stops everything after it.
struct StepGate {
    bool crashed = false;  // a test stopped the save as if the process died

    bool enter(ReplacementStep step);
};

// What each platform's new file holds (its handles and names); the shared
// part writes through it.
struct ReplacementFile::Handles : StepGate {
    virtual ~Handles() = default;
    // Writes all of `bytes` at `offset` of the new file.
    virtual bool writeAt(uint64_t offset, const uint8_t* bytes, uint64_t size) = 0;
};

// Runs the test hook set for the window before a rewrite starts, if any.
void runRewriteStartHook(const std::string& path);

}  // namespace zel::mp4
