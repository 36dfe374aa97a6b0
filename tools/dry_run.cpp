/*
 * Tells for each path of a request what an edit would do, without saving. planEdit queues the
 * request on an opened handle and has the library preview the save, which yields either a reason
 * for failure or a placement; describeActions and describePlacement put the rest in words. The
 * handle is then freed with its changes unsaved. A path that fails does not stop the ones after
 * it, but the exit status stays a failure.
 */
#include "dry_run.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "command_line.h"
#include "commands.h"
#include "edit_cause.h"
#include "file_edit.h"
#include "request_queue.h"
#include "time_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// A long value (lyrics, a description) would hide the rest of the line.
std::string shortened(const std::string& value) {
    constexpr size_t kShown = 40;
    if (value.size() <= kShown) {
        return value;
    }
    size_t cut = kShown;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where that
    // character starts. With a two-byte character at offsets 39 and 40, the cut goes from 40 to 39
    // and the whole character is left out.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    return value.substr(0, cut) + "... (" + std::to_string(value.size()) + " bytes)";
}

std::string describeActions(const TagRequest& request) {
    std::string actions;
    std::string last;
    // Copying a genre removes both genre items, each named "genre": once.
    const auto add = [&actions, &last](const std::string& action) {
        // Compared with the action just before it alone: equal actions with another one between
        // them are both listed.
        if (action != last) {
            actions += (actions.empty() ? "" : "; ") + action;
        }
        last = action;
    };
    if (request.removeAll) {
        add("remove every item");
    }
    for (const std::string& key : request.removals) {
        add("remove " + key);
    }
    for (const ItemName& item : request.itemRemovals) {
        add("remove " + item.given);
    }
    // With removeAll set, the covers are already covered by "remove every item".
    if (request.removeCovers && !request.removeAll) {
        add("remove every cover");
    }
    if (!request.tagsFrom.empty()) {
        add("copy every item of " + request.tagsFrom);
    }
    for (size_t i = 0; i < request.edits.size(); ++i) {
        const TagEdit& edit = request.edits[i];
        // For A=1, B=2, A=3 the list is "set B=2; set A=3". Edits with an empty key, which set the
        // first cover, are not dropped this way.
        if (!edit.key.empty() && std::any_of(request.edits.begin() + i + 1, request.edits.end(),
                                             [&](const TagEdit& later) { return later.key == edit.key; })) {
            continue;  // a later value wins
        }
        add(edit.key.empty() ? "set the first cover to " + edit.value
                             : "set " + edit.key + "=" + shortened(edit.value));
    }
    for (const std::string& cover : request.addedCovers) {
        add("add cover " + cover);
    }
    // The other keys' items: the key as the table spells it, the value as
    // given (lyrics=@FILE names its file).
    for (size_t i = 0; i < request.itemEdits.size(); ++i) {
        const ItemEdit& edit = request.itemEdits[i];
        // An edit with furtherValue set is listed even when a later one has the same item code;
        // another one gives way to the later edit.
        if (!edit.furtherValue &&
            std::any_of(request.itemEdits.begin() + i + 1, request.itemEdits.end(),
                        [&](const ItemEdit& later) { return later.item.code == edit.item.code; })) {
            continue;
        }
        // Cut at the first equals sign, so a value may hold more of them: "key=a=b" shows a=b.
        // Without one the value is shown as empty.
        const size_t equals = edit.given.find('=');
        add("set " + edit.item.given + "=" +
            shortened(equals == std::string::npos ? std::string() : edit.given.substr(equals + 1)));
    }
    if (!request.chapters.empty()) {
        add("write " + std::to_string(request.chapters.size()) + " chapter" +
            (request.chapters.size() == 1 ? "" : "s") +
            (request.chaptersFrom.empty() ? " from " + formatMilliseconds(request.chapters.front().startMs)
                                          : " of " + request.chaptersFrom));
    }
    return actions;
}

// Null for a placement that has no phrase, which must not be streamed. planEdit turns
// ZELMP4_SAVE_NO_ROOM into a reason and describeDryRun handles ZELMP4_SAVE_UNCHANGED before it
// calls this.
const char* describePlacement(int placement) {
    switch (placement) {
        case ZELMP4_SAVE_IN_PLACE:
            return "saved in place";
        case ZELMP4_SAVE_AT_END:
            return "saved at the end of the file";
        case ZELMP4_SAVE_REWRITE:
            return "saved by rewriting the whole file";
        default:
            return nullptr;
    }
}

struct HandleFree {
    void operator()(zelmp4_file* file) const { zelmp4_free(file); }
};

// The whole edit queued on one handle, then planned instead of saved.
// Absent placement: why the edit would fail.
std::optional<std::string> planEdit(const TagRequest& request, const std::string& path, int& placement) {
    // Asked first because it can name the cause; the open below has just a general message, for a
    // file that became unavailable between the two.
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return blocker;
    }
    zelmp4_file* opened = nullptr;
    const int status = zelmp4_open(path.c_str(), ZELMP4_EDIT, nullptr, &opened);
    // Takes ownership before the status is looked at, since a failed open can still hand back a
    // handle that has to be freed.
    const std::unique_ptr<zelmp4_file, HandleFree> file(opened);
    if (status != ZELMP4_OK) {
        return std::string("it could not be opened for modification");
    }
    if (std::optional<std::string> refused = queueRequest(request, file.get())) {
        return refused;
    }
    const int planned = zelmp4_preview_save(file.get(), &placement);
    if (planned == ZELMP4_CORRUPT) {
        return std::string("the file is broken in its structure");
    }
    if (planned != ZELMP4_OK) {
        return std::string("the container layer could not plan the save");
    }
    // The preview itself succeeds in this case: the lack of room shows in the placement, not in
    // the returned status.
    if (placement == ZELMP4_SAVE_NO_ROOM) {
        return std::string("no room for the new metadata in the file's layout");
    }
    return std::nullopt;
}

}  // namespace

int describeDryRun(const TagRequest& request) {
    int status = kExitOk;
    for (const std::string& path : request.paths) {
        // Starts as a refusal, so that a placement has to come from the preview before it can be
        // shown as a place in the file.
        int placement = ZELMP4_SAVE_NO_ROOM;
        if (std::optional<std::string> cause = planEdit(request, path, placement)) {
            printMessage(path + ": would not be written: " + *cause);
            status = kExitFailure;
        } else if (placement == ZELMP4_SAVE_UNCHANGED) {
            std::cout << toShownText(path) << ": unchanged (nothing would be written)\n";
        } else {
            std::cout << toShownText(path + ": would " + describeActions(request)) << "; "
                      << describePlacement(placement) << '\n';
        }
    }
    return status;
}

}  // namespace zel::tool
