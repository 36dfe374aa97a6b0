// The replacement file's parts that both platforms share: its hidden name,
// the test hooks, and the writes into the new file.
#include "mp4/save/replacement_steps.h"

#include <cerrno>

namespace zel::mp4 {

namespace {

// Keeps the test hooks, derives the hidden name and passes writes on to the platform's handles.
// Both write() forms must first get through StepGate::enter(), which asks the step hook, if one is
// set, whether the step happens, fails or counts as a crash.
ReplacementStepHook gHook = nullptr;
RewriteStartHook gStartHook = nullptr;

#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif

}  // namespace

void setReplacementStepHookForTesting(ReplacementStepHook hook) {
    gHook = hook;
}

void setRewriteStartHookForTesting(RewriteStartHook hook) {
    gStartHook = hook;
}

void runRewriteStartHook(const std::string& path) {
    if (gStartHook)
        gStartHook(path);
}

bool StepGate::enter(ReplacementStep step) {
    if (crashed)
        return false;
    switch (gHook ? gHook(step) : StepFault::none) {
        case StepFault::none:
            return true;
        case StepFault::crash:
            // Stays set, so later steps fail without asking the hook, and the POSIX handles leave
            // the hidden file in place.
            crashed = true;
            return false;
        case StepFault::error:
            errno = EIO;  // as a failing disk would
            return false;
    }
    return false;
}

std::string replacementPathFor(const std::string& path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The separator stays in `dir`: "music/a.m4a" gives "music/.a.m4a.zelmp4-new", and a bare
    // "a.m4a" gives ".a.m4a.zelmp4-new".
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return dir + "." + name + ".zelmp4-new";
}

ReplacementFile::ReplacementFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Defined here because the header only forward-declares Handles, and unique_ptr needs the complete
// type to delete it.
ReplacementFile::~ReplacementFile() = default;

bool ReplacementFile::crashed() const {
    return handles_->crashed;
}

bool ReplacementFile::write(uint64_t offset, const void* data, uint64_t size) {
    return handles_->enter(ReplacementStep::write) &&
           handles_->writeAt(offset, static_cast<const uint8_t*>(data), size);
}

bool ReplacementFile::write(uint64_t offset, const std::vector<ByteSpan>& spans) {
    // The gate is passed once for the whole list, so a hook sees one write however many spans
    // there are.
    if (!handles_->enter(ReplacementStep::write))
        return false;
    for (const ByteSpan& span : spans) {
        if (!handles_->writeAt(offset, span.data, span.size))
            return false;
        offset += span.size;
    }
    return true;
}

}  // namespace zel::mp4
