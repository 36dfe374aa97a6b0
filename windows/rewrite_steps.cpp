// A crash at any step of the Windows rewrite leaves the original file
// untouched or the new one complete under its name, and whatever it left
// beside the file goes at the next save. The rewrite runs in the container
// layer linked into this program, where a test can stop it at a step; the
// save after each crash runs in the module, as a host's would.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "file_peek.h"
#include "mp4/container.h"
#include "mp4/save/replacement_file.h"
#include "scenarios.h"

namespace zel::win {

namespace {

const char kAlbum[] = "Crash Step";

int gStepsSeen = 0;
int gCrashAt = 0;  // 0: count the steps and let them all run
std::optional<mp4::ReplacementStep> gLastStep;

mp4::StepFault atStep(mp4::ReplacementStep step) {
    ++gStepsSeen;
    gLastStep = step;
    return gStepsSeen == gCrashAt ? mp4::StepFault::crash : mp4::StepFault::none;
}

struct RewriteRun {
    int steps = 0;
    std::optional<mp4::ReplacementStep> last;  // absent when no step ran
};

// Sets the album through this program's container layer, stopping the
// rewrite at step crashAt (0: never).
RewriteRun saveAlbum(const std::string& path, int crashAt) {
    gStepsSeen = 0;
    gLastStep.reset();
    gCrashAt = crashAt;
    mp4::setReplacementStepHookForTesting(atStep);
    const MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file != MP4_INVALID_FILE_HANDLE) {
        const MP4Tags* tags = MP4TagsAlloc();
        MP4TagsFetch(tags, file);
        MP4TagsSetAlbum(tags, kAlbum);
        MP4TagsStore(tags, file);
        MP4TagsFree(tags);
        MP4Close(file, 0);
    }
    mp4::setReplacementStepHookForTesting(nullptr);
    return {gStepsSeen, gLastStep};
}

bool hiddenFileBeside(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    const std::string hidden =
        path.substr(0, separator + 1) + "." + path.substr(separator + 1) + ".zelmp4-new";
    return GetFileAttributesA(hidden.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void runRewriteStepScenario(const Api& api, const Workspace& work, Checks& checks) {
    const std::string path = work.copyOfSource("crash_steps.m4a");
    const auto original = readBytes(work.source);
    const RewriteRun full = path.empty() ? RewriteRun{} : saveAlbum(path, 0);
    const int steps = full.steps;
    const auto tags = readTags(path);
    if (!checks.expect(steps >= 4 && full.last == mp4::ReplacementStep::syncDirectory && tags &&
                           tags->album == std::string(kAlbum),
                       "the album is saved through a rewrite of " + std::to_string(steps) + " steps")) {
        return;
    }
    for (int crashAt = 1; crashAt <= steps; ++crashAt) {
        const std::string what = "a crash at rewrite step " + std::to_string(crashAt);
        if (!CopyFileA(work.source.c_str(), path.c_str(), FALSE)) {
            checks.expect(false, what + ": the copy is made");
            continue;
        }
        const RewriteRun crashed = saveAlbum(path, crashAt);
        const auto after = readBytes(path);
        const auto read = readTags(path);
        // Only the last step, the sync of the new name, comes after the replace.
        if (crashed.last == mp4::ReplacementStep::syncDirectory) {
            checks.expect(read && read->album == std::string(kAlbum), what + " leaves the new file complete");
        } else {
            checks.expect(after == original, what + " leaves the original untouched");
        }
        const bool edited = api.createMp4MetadataEditor(path.c_str()) == 1 &&
                            api.addMetadataTagtoMp4("artist", "After The Crash") == 1 &&
                            api.saveMp4Metadata() == 1 && api.closeMp4MetadataEditor() == 1;
        const auto again = readTags(path);
        checks.expect(
            edited && again && again->artist == std::string("After The Crash") && !hiddenFileBeside(path),
            what + ": the next save succeeds and leaves nothing beside the file");
    }
}

}  // namespace zel::win
