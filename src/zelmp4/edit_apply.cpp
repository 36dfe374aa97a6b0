#include "zelmp4/edit_apply.h"

#include <algorithm>
#include <optional>

#include "mp4/boxes/big_endian.h"
#include "mp4/items/item_codec.h"
#include "mp4/items/item_list.h"
#include "mp4/items/item_table.h"
#include "mp4/items/keyed_items.h"
#include "mp4/mp4_file.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {
namespace {

using zel::mp4::Box;
using zel::mp4::fourCc;

constexpr zel::mp4::FourCc kCoverCode = fourCc("covr");

Box freeformPart(zel::mp4::FourCc type, const std::string& text) {
    zel::mp4::PayloadBytes body(zel::mp4::kFreeformPartHeader, 0);
    body.insert(body.end(), text.begin(), text.end());
    return Box::leaf(type, std::move(body));
}

Box makeItem(const ItemTarget& target, const std::vector<ItemData>& values) {
    Box item = Box::container(target.code);
    if (target.freeform) {
        item.children.push_back(freeformPart(fourCc("mean"), target.mean));
        item.children.push_back(freeformPart(fourCc("name"), target.name));
    }
    for (const ItemData& value : values)
        item.children.push_back(zel::mp4::makeDataBox(value.type, value.bytes.data(), value.bytes.size()));
    return item;
}

bool partIs(const Box& item, zel::mp4::FourCc type, const std::string& text) {
    const zel::mp4::PayloadBytes* part = zel::mp4::freeformPart(item, type);
    return part != nullptr && part->size() - zel::mp4::kFreeformPartHeader == text.size() &&
           std::equal(text.begin(), text.end(), part->begin() + zel::mp4::kFreeformPartHeader);
}

bool names(const Box& item, const ItemTarget& target) {
    if (item.type != target.code)
        return false;
    return !target.freeform ||
           (partIs(item, fourCc("mean"), target.mean) && partIs(item, fourCc("name"), target.name));
}

// The replacement takes the first named item's place (or goes at the end);
// every other item the target names goes.
void replaceNamed(Box& ilst, const ItemTarget& target, std::optional<Box> replacement) {
    std::vector<Box> kept;
    bool placed = false;
    for (Box& item : ilst.children) {
        if (!names(item, target)) {
            kept.push_back(std::move(item));
        } else if (replacement && !placed) {
            kept.push_back(std::move(*replacement));
            placed = true;
        }
    }
    if (replacement && !placed)
        kept.push_back(std::move(*replacement));
    ilst.children = std::move(kept);
}

// A text the QuickTime keyed lists hold too (the title, artist, album...)
// goes there as well, or players that read those lists go on showing the
// old one. True when a keyed list changed.
bool setKeyedText(Box& moov, const Edit& edit) {
    if (edit.target.freeform || edit.values.size() != 1 || edit.values[0].type != ZELMP4_TYPE_UTF8)
        return false;
    for (const zel::mp4::ItemSpec& spec : zel::mp4::kItemSpecs) {
        if (spec.code == edit.target.code && spec.kind == zel::mp4::ItemKind::text) {
            const std::vector<uint8_t>& bytes = edit.values[0].bytes;
            return zel::mp4::setKeyedTexts(moov, {{spec.field, std::string(bytes.begin(), bytes.end())}},
                                           true)
                .changed;
        }
    }
    return false;
}

std::vector<ItemData> coversOf(const Box* ilst) {
    std::vector<ItemData> covers;
    for (size_t i = 0; ilst && i < ilst->children.size(); ++i) {
        const Box& item = ilst->children[i];
        if (item.type != kCoverCode || !item.isContainer)
            continue;
        for (const Box& child : item.children) {
            zel::mp4::DataView data;
            if (child.type == zel::mp4::kDataBoxType && zel::mp4::readDataBox(child, data))
                covers.push_back({data.type, std::vector<uint8_t>(data.bytes, data.bytes + data.size)});
        }
    }
    return covers;
}

void applyCover(Box& moov, const Edit& edit) {
    std::vector<ItemData> covers = coversOf(zel::mp4::findItemList(moov));
    switch (edit.kind) {
        case EditKind::setCover:
            if (covers.empty())
                covers.push_back(edit.values.front());
            else
                covers.front() = edit.values.front();
            break;
        case EditKind::addCover:
            covers.push_back(edit.values.front());
            break;
        default:
            if (edit.index >= covers.size())
                return;
            covers.erase(covers.begin() + ptrdiff_t(edit.index));
    }
    ItemTarget target;
    target.code = kCoverCode;
    if (covers.empty()) {
        if (Box* ilst = zel::mp4::findItemList(moov))
            replaceNamed(*ilst, target, std::nullopt);
        return;
    }
    // The first `covr`'s other children (a `name`) stay, behind the images.
    Box item = makeItem(target, covers);
    if (const Box* ilst = zel::mp4::findItemList(moov)) {
        const auto first = std::find_if(ilst->children.begin(), ilst->children.end(),
                                        [](const Box& b) { return b.type == kCoverCode && b.isContainer; });
        for (size_t i = 0; first != ilst->children.end() && i < first->children.size(); ++i) {
            if (first->children[i].type != zel::mp4::kDataBoxType)
                item.children.push_back(first->children[i]);
        }
    }
    replaceNamed(zel::mp4::ensureItemList(moov), target, std::move(item));
}

int applyChapters(zelmp4_file& file, const Edit& edit) {
    const uint64_t endMs = chaptersEndMs(file);
    std::vector<MP4Chapter_t> records;
    for (const ChapterStart& chapter : edit.chapters) {
        // A chapter at or past the end would never be reached.
        if (chapter.startMs >= endMs && !records.empty())
            break;
        MP4Chapter_t record{};
        record.duration = chapter.startMs;  // the start, until the pass below
        std::copy(chapter.title.begin(), chapter.title.end(), record.title);
        records.push_back(record);
    }
    // A list of durations starts at 0: the first chapter begins there.
    for (size_t i = 0; i < records.size(); ++i) {
        const uint64_t start = i == 0 ? 0 : records[i].duration;
        const uint64_t end = i + 1 < records.size() ? records[i + 1].duration : endMs;
        records[i].duration = end > start ? end - start : 0;
    }
    const MP4ChapterType written =
        MP4SetChapters(file.container, records.empty() ? nullptr : records.data(), uint32_t(records.size()),
                       MP4ChapterType(edit.chapterKinds));
    // Only a QuickTime track alone can be refused: it needs a media track.
    return written == MP4ChapterTypeNone && !records.empty() ? ZELMP4_INVALID : ZELMP4_OK;
}

std::optional<std::vector<uint8_t>> itemListBytes(const Box& moov) {
    const Box* ilst = zel::mp4::findItemList(moov);
    if (ilst == nullptr)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    ilst->appendTo(bytes);
    return bytes;
}

}  // namespace

uint64_t chaptersEndMs(zelmp4_file& file) {
    const std::vector<zelmp4_track>* tracks = nullptr;
    readTracks(file, tracks);
    const auto toMs = [](uint64_t duration, uint32_t scale) -> uint64_t {
        return scale == 0 ? 0 : duration / scale * 1000 + duration % scale * 1000 / scale;
    };
    // Where players end the media: its presented length (the edit list
    // applied), else the media's own.
    for (const zelmp4_track& track : *tracks) {
        if (track.kind != ZELMP4_TRACK_AUDIO && track.kind != ZELMP4_TRACK_VIDEO)
            continue;
        const uint64_t presented = toMs(track.presented_duration, track.movie_time_scale);
        return presented > 0 ? presented : toMs(track.media_duration, track.time_scale);
    }
    uint64_t longest = 0;
    for (const zelmp4_track& track : *tracks)
        longest = std::max(longest, toMs(track.presented_duration, track.movie_time_scale));
    return longest;
}

int applyEdits(zelmp4_file& file) {
    zel::mp4::Mp4File& opened = *zel::mp4::fileFromHandle(file.container);
    const std::optional<std::vector<uint8_t>> before = itemListBytes(opened.moov);
    for (const Edit& edit : file.edits) {
        Box* ilst = zel::mp4::findItemList(opened.moov);
        switch (edit.kind) {
            case EditKind::setItem:
                replaceNamed(zel::mp4::ensureItemList(opened.moov), edit.target,
                             makeItem(edit.target, edit.values));
                if (setKeyedText(opened.moov, edit))
                    opened.modified = true;
                break;
            case EditKind::removeItem:
                if (ilst)
                    replaceNamed(*ilst, edit.target, std::nullopt);
                break;
            case EditKind::removeAll:
                if (ilst)
                    ilst->children.clear();
                break;
            case EditKind::setCover:
            case EditKind::addCover:
            case EditKind::removeCover:
                applyCover(opened.moov, edit);
                break;
            case EditKind::setChapters:
                if (const int status = applyChapters(file, edit))
                    return status;
                break;
        }
    }
    // The layer saves only a handle marked modified; chapter calls and
    // keyed texts mark it.
    if (itemListBytes(opened.moov) != before)
        opened.modified = true;
    return ZELMP4_OK;
}

}  // namespace zel::api
