#include "tags_from.h"

#include <algorithm>
#include <memory>

#include <zelmp4/zelmp4.h>

#include "commands.h"
#include "input_file.h"
#include "read_failure.h"
#include "time_text.h"

namespace zel::tool {
namespace {

struct HandleFree {
    void operator()(zelmp4_file* file) const { zelmp4_free(file); }
};
using Handle = std::unique_ptr<zelmp4_file, HandleFree>;

struct ItemFree {
    void operator()(zelmp4_item* item) const { zelmp4_buffer_free(item); }
};

// Standard input is refused: a source is read where its boxes lie, not in
// one pass. Null when the source does not open.
Handle openSource(const std::string& source) {
    if (isStandardStream(source)) {
        return nullptr;
    }
    zelmp4_file* file = nullptr;
    const int status = zelmp4_open(source.c_str(), ZELMP4_READ, nullptr, &file);
    Handle held(file);
    return status == ZELMP4_OK ? std::move(held) : nullptr;
}

std::string describeSource(const std::string& source) {
    return isStandardStream(source) ? "standard input cannot be a source: name an MP4 file"
                                    : describeUnreadable(source);
}

}  // namespace

std::optional<int> takeItemsFrom(const std::string& source, TagRequest& request) {
    const Handle file = openSource(source);
    if (!file) {
        return usageError("cannot read tags from '" + source + "': " + describeSource(source));
    }
    size_t count = 0;
    if (zelmp4_item_count(file.get(), &count) != ZELMP4_OK) {
        return failure("cannot read tags from '" + source + "'");
    }
    for (size_t i = 0; i < count; ++i) {
        zelmp4_item* raw = nullptr;
        const int status = zelmp4_item_get(file.get(), i, &raw);
        const std::unique_ptr<zelmp4_item, ItemFree> item(raw);
        if (status != ZELMP4_OK) {
            return failure("cannot read tags from '" + source + "'");
        }
        ItemEdit edit;
        edit.item.code.assign(reinterpret_cast<const char*>(item->code_bytes), 4);
        const bool named = item->mean && item->name && *item->mean != '\0' && *item->name != '\0';
        if (named != (edit.item.code == "----")) {
            continue;  // neither a code item nor a whole freeform one: nothing to name it by
        }
        // A genre given on the command line replaces both genre items; a
        // copied one beside it would make two.
        if ((edit.item.code == "gnre" || edit.item.code == "\251gen") && request.writesKey("genre")) {
            continue;
        }
        if (item->mean && item->name) {
            edit.item.mean = item->mean;
            edit.item.name = item->name;
        }
        edit.item.given = edit.item.code;
        edit.given = "an item copied from " + source;
        // Every value of the item, in order: a second cover, a second artist.
        for (uint32_t v = 0; v < item->value_count; ++v) {
            const zelmp4_value& data = item->values[v];
            edit.dataType = data.type;
            edit.payload.assign(reinterpret_cast<const char*>(data.data), data.data ? data.data_size : 0);
            edit.furtherValue = v > 0;
            request.copiedItems.push_back(edit);
        }
    }
    // The copied genre replaces both genre items, so that the file never
    // ends with two.
    for (const ItemEdit& edit : request.copiedItems) {
        if (edit.item.code == "gnre" || edit.item.code == "\251gen") {
            for (const char* code : {"gnre", "\251gen"}) {
                ItemName genre;
                genre.code = code;
                genre.given = "genre";
                request.itemRemovals.push_back(genre);
            }
            break;
        }
    }
    return std::nullopt;
}

std::optional<int> takeChaptersFrom(const std::string& source, TagRequest& request) {
    const Handle file = openSource(source);
    if (!file) {
        return usageError("cannot read chapters from '" + source + "': " + describeSource(source));
    }
    size_t count = 0;
    if (zelmp4_chapter_count(file.get(), ZELMP4_CHAPTERS_ANY, &count, nullptr) != ZELMP4_OK || count == 0) {
        return failure(source + ": no chapters to copy");
    }
    uint64_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        zelmp4_chapter* read = nullptr;
        if (zelmp4_chapter_get(file.get(), ZELMP4_CHAPTERS_ANY, i, &read) != ZELMP4_OK) {
            zelmp4_buffer_free(read);
            return failure(source + ": no chapters to copy");
        }
        ChapterEdit chapter;
        chapter.startMs = static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX));
        chapter.given = formatMilliseconds(chapter.startMs);
        // The title ends at its first NUL, as the chapter record holds it.
        const std::string title(read->title);
        chapter.title = !title.empty() ? title : "Chapter " + std::to_string(i + 1);
        request.chapters.push_back(chapter);
        start += read->duration_ms;
        zelmp4_buffer_free(read);
    }
    return std::nullopt;
}

}  // namespace zel::tool
