#include "zelmp4/edit_apply.h"

#include <algorithm>
#include <optional>

#include "mp4/boxes/big_endian.h"
#include "mp4/chapters/chapter_editing.h"
#include "mp4/items/item_codec.h"
#include "mp4/items/item_list.h"
#include "mp4/items/item_table.h"
#include "mp4/items/keyed_items.h"
#include "mp4/mp4_file.h"
#include "mp4/save/file_unchanged.h"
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

// Calls visit(box) for the `data` box of every image of every `covr` item, in order.
template <typename Visit>
void forEachCoverImage(Box* ilst, Visit visit) {
    for (size_t i = 0; ilst && i < ilst->children.size(); ++i) {
        Box& item = ilst->children[i];
        if (item.type != kCoverCode || !item.isContainer)
            continue;
        for (Box& child : item.children) {
            zel::mp4::DataView data;
            if (child.type == zel::mp4::kDataBoxType && zel::mp4::readDataBox(child, data))
                visit(child, data);
        }
    }
}

// Whether the box is what makeDataBox makes of its image (version 0, locale
// 0, a small header): the new `covr` takes it over as it stands.
bool inMadeForm(const Box& box) {
    static const uint8_t kZeros[4] = {};
    return !box.largeHeader && box.prefix.empty() && box.children.empty() && box.payload[0] == 0 &&
           std::equal(kZeros, kZeros + 4, box.payload.begin() + 4);
}

// The `count` images of the `covr` items as new `data` boxes, each held
// once: one in made form is moved out of its item, any other made again.
// Room for one more is kept, so that adding it cannot fail.
std::vector<Box> takeCoverImages(Box* ilst, size_t count) {
    std::vector<Box> images;
    images.reserve(count + 1);
    forEachCoverImage(ilst, [&](Box& box, const zel::mp4::DataView& data) {
        images.push_back(inMadeForm(box) ? std::move(box)
                                         : zel::mp4::makeDataBox(data.type, data.bytes, data.size));
    });
    return images;
}

void applyCover(Box& moov, const Edit& edit) {
    Box* ilst = zel::mp4::findItemList(moov);
    size_t count = 0;
    forEachCoverImage(ilst, [&](Box&, const zel::mp4::DataView&) { ++count; });
    if (edit.kind == EditKind::removeCover && edit.index >= count)
        return;
    // Made before the old images are taken, so that running out of memory
    // leaves the items as they were.
    Box image;
    if (edit.kind != EditKind::removeCover) {
        const ItemData& value = edit.values.front();
        image = zel::mp4::makeDataBox(value.type, value.bytes.data(), value.bytes.size());
    }
    std::vector<Box> images = takeCoverImages(ilst, count);
    if (edit.kind == EditKind::removeCover)
        images.erase(images.begin() + ptrdiff_t(edit.index));
    else if (edit.kind == EditKind::setCover && !images.empty())
        images.front() = std::move(image);
    else
        images.push_back(std::move(image));
    ItemTarget target;
    target.code = kCoverCode;
    if (images.empty()) {
        if (ilst)
            replaceNamed(*ilst, target, std::nullopt);
        return;
    }
    Box item = Box::container(kCoverCode);
    item.children = std::move(images);
    // The first `covr`'s other children (a `name`) stay, behind the images;
    // only its `data` boxes were taken out.
    if (ilst) {
        const auto first = std::find_if(ilst->children.begin(), ilst->children.end(),
                                        [](const Box& b) { return b.type == kCoverCode && b.isContainer; });
        for (size_t i = 0; first != ilst->children.end() && i < first->children.size(); ++i) {
            if (first->children[i].type != zel::mp4::kDataBoxType)
                item.children.push_back(first->children[i]);
        }
    }
    replaceNamed(zel::mp4::ensureItemList(moov), target, std::move(item));
}

// The list goes to the layer's own chapter writing as it is, not through
// MP4SetChapters: that call's records carry a 1 KiB title field each, ten
// megabytes for ten thousand chapters.
int applyChapters(zelmp4_file& file, const Edit& edit) {
    zel::mp4::Mp4File& opened = *zel::mp4::fileFromHandle(file.container);
    if (!opened.writable)
        return ZELMP4_READ_ONLY;
    const uint64_t endMs = chaptersEndMs(file);
    zel::mp4::ChapterList marks;
    marks.reserve(edit.chapters.size());
    for (const ChapterStart& chapter : edit.chapters) {
        // A chapter at or past the end would never be reached.
        if (chapter.startMs >= endMs && !marks.empty())
            break;
        marks.push_back({chapter.title, chapter.startMs});  // the start, until the pass below
    }
    // A list of durations starts at 0: the first chapter begins there.
    for (size_t i = 0; i < marks.size(); ++i) {
        const uint64_t start = i == 0 ? 0 : marks[i].durationMs;
        const uint64_t end = i + 1 < marks.size() ? marks[i + 1].durationMs : endMs;
        marks[i].durationMs = end > start ? end - start : 0;
    }
    const bool any = !marks.empty();
    const MP4ChapterType written =
        zel::mp4::setChapters(opened, MP4ChapterType(edit.chapterKinds), std::move(marks));
    // Only a QuickTime track alone can be refused: it needs a media track.
    return written == MP4ChapterTypeNone && any ? ZELMP4_INVALID : ZELMP4_OK;
}

// Up to this size an item list is told apart by a copy of its bytes, which
// is cheaper than a digest; a bigger one (it holds big covers) by its size
// and a digest of its bytes, so that it is never held twice.
constexpr uint64_t kCopiedItemListLimit = 1 << 20;

// What tells the item list's bytes apart; nothing without a list.
struct ItemListPrint {
    bool present = false;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;   // a small list's
    zel::mp4::MoovDigest digest;  // a big list's

    bool operator!=(const ItemListPrint& other) const {
        return present != other.present || size != other.size || bytes != other.bytes ||
               digest != other.digest;
    }
};

ItemListPrint itemListPrint(const Box& moov) {
    ItemListPrint print;
    const Box* ilst = zel::mp4::findItemList(moov);
    if (ilst == nullptr)
        return print;
    print.present = true;
    print.size = ilst->size();
    if (print.size <= kCopiedItemListLimit) {
        print.bytes.reserve(size_t(print.size));
        ilst->appendTo(print.bytes);
    } else {
        zel::mp4::MoovHasher hasher(print.size);
        ilst->serialiseTo(hasher);
        print.digest = hasher.digest();
    }
    return print;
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
    const ItemListPrint before = itemListPrint(opened.moov);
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
    if (itemListPrint(opened.moov) != before)
        opened.modified = true;
    return ZELMP4_OK;
}

}  // namespace zel::api
