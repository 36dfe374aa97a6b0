#include "tags_from.h"

#include <algorithm>
#include <memory>

#include "commands.h"
#include "input_file.h"
#include "mp4/container.h"
#include "read_failure.h"
#include "time_text.h"

namespace zel::tool {
namespace {

struct ReadHandle {
    MP4FileHandle file;
    ~ReadHandle() {
        if (file != MP4_INVALID_FILE_HANDLE) {
            MP4Close(file, 0);
        }
    }
};

// Standard input is refused: a source is read where its boxes lie, not in
// one pass.
MP4FileHandle openSource(const std::string& source) {
    return isStandardStream(source) ? MP4_INVALID_FILE_HANDLE : MP4Read(source.c_str());
}

std::string describeSource(const std::string& source) {
    return isStandardStream(source) ? "standard input cannot be a source: name an MP4 file"
                                    : describeUnreadable(source);
}

}  // namespace

std::optional<int> takeItemsFrom(const std::string& source, TagRequest& request) {
    const ReadHandle handle{openSource(source)};
    if (handle.file == MP4_INVALID_FILE_HANDLE) {
        return usageError("cannot read tags from '" + source + "': " + describeSource(source));
    }
    const std::unique_ptr<MP4ItmfItemList, decltype(&MP4ItmfItemListFree)> items(MP4ItmfGetItems(handle.file),
                                                                                 MP4ItmfItemListFree);
    if (!items) {
        return failure("cannot read tags from '" + source + "'");
    }
    for (uint32_t i = 0; i < items->size; ++i) {
        const MP4ItmfItem& item = items->elements[i];
        ItemEdit edit;
        edit.item.code.assign(item.code ? item.code : "");
        if (edit.item.code.size() != 4 || ((item.mean && item.name) != (edit.item.code == "----"))) {
            continue;  // neither a code item nor a whole freeform one: nothing to name it by
        }
        // A genre given on the command line replaces both genre items; a
        // copied one beside it would make two.
        if ((edit.item.code == "gnre" || edit.item.code == "\251gen") && request.writesKey("genre")) {
            continue;
        }
        if (item.mean && item.name) {
            edit.item.mean = item.mean;
            edit.item.name = item.name;
        }
        edit.item.given = edit.item.code;
        edit.given = "an item copied from " + source;
        // Every value of the item, in order: a second cover, a second artist.
        for (uint32_t v = 0; v < item.dataList.size; ++v) {
            const MP4ItmfData& data = item.dataList.elements[v];
            edit.dataType = data.typeCode;
            edit.payload.assign(reinterpret_cast<const char*>(data.value), data.value ? data.valueSize : 0);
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
    const ReadHandle handle{openSource(source)};
    if (handle.file == MP4_INVALID_FILE_HANDLE) {
        return usageError("cannot read chapters from '" + source + "': " + describeSource(source));
    }
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    MP4GetChapters(handle.file, &list, &count, MP4ChapterTypeAny);
    const std::unique_ptr<MP4Chapter_t, decltype(&MP4Free)> owner(list, MP4Free);
    if (!list || count == 0) {
        return failure(source + ": no chapters to copy");
    }
    uint64_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ChapterEdit chapter;
        chapter.startMs = static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX));
        chapter.given = formatMilliseconds(chapter.startMs);
        chapter.title = list[i].title[0] != '\0' ? list[i].title : "Chapter " + std::to_string(i + 1);
        request.chapters.push_back(chapter);
        start += list[i].duration;
    }
    return std::nullopt;
}

}  // namespace zel::tool
