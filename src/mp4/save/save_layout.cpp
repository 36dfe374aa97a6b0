// The facts of a file's top-level layout that a save plans from.
#include "mp4/save/save_layout.h"

#include <algorithm>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/top_level.h"
#include "mp4/movie/track_header.h"
#include "mp4/save/offset_shift.h"
#include "mp4/movie/sample_tables.h"

namespace zel::mp4 {

namespace {

// The chunks of every track but the chapter track whose samples the save
// replaces: the big tracks' as the open merged them, the rest walked again;
// all walked again when the tracks no longer match the open's.
bool keptChunkRanges(const Mp4File& file, std::vector<ByteRange>& ranges) {
    const uint32_t replaced = file.chapterSamples.empty() ? 0 : file.chapterTrackId;
    return keptChunksFrom(file.moov, file.bigTracksAtOpen, replaced, ranges) ||
           chunkRanges(file.moov, ranges, replaced);
}

// Whether every track but the replaced one lists where its samples lie. A
// track whose chunk offsets are missing or cannot be read may have samples
// in any `mdat`, so no `mdat` is then known to hold only replaced samples.
bool everyKeptTrackListsItsChunks(const Mp4File& file) {
    const uint32_t replaced = file.chapterSamples.empty() ? 0 : file.chapterTrackId;
    for (const Box& trak : file.moov.children) {
        if (trak.type != fourCc("trak") || (replaced != 0 && trakTrackId(trak) == replaced))
            continue;
        const Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
        ChunkOffsets offsets;
        if (!stbl || !stbl->isContainer || readChunkOffsets(*stbl, offsets) != TableRead::kRead)
            return false;
    }
    return true;
}

bool mayAppendAt(const Mp4File& file, uint64_t at, uint64_t fileSize) {
    // Samples that lie past `at` would read what the append writes.
    if (!file.chunksAtOpen.empty() && file.chunksAtOpen.back().end > at)
        return false;
    if (at < fileSize)
        return true;  // what follows is dead and cut first
    const TopLevelBox& last = file.topLevel.back();
    // A last box that claims bytes past the end would swallow what follows it;
    // one sized "to the end" gets its real size first, which needs 32 bits.
    if (last.runsPastEnd)
        return false;
    return !last.sizeToEnd || (last.size <= kMax32 && last.headerSize == 8);
}

}  // namespace

std::vector<uint8_t> freeHeader(uint64_t size) {
    std::vector<uint8_t> header;
    appendU32(header, uint32_t(size));
    appendU32(header, fourCc("free"));
    return header;
}

bool analyseLayout(const Mp4File& file, uint64_t fileSize, SaveLayout& layout) {
    layout = SaveLayout{};
    if (!keptChunkRanges(file, layout.keptChunks))
        return false;
    const std::vector<TopLevelBox>& boxes = file.topLevel;
    const size_t count = boxes.size();
    layout.deadNow.assign(count, false);
    layout.deadAfter.assign(count, false);
    bool hasFragments = false;
    for (const TopLevelBox& box : boxes) hasFragments = hasFragments || box.type == fourCc("moof");
    // In a fragmented file an `mdat` holds fragment samples no chunk table
    // lists, so none is taken for free; nor where a track's table is lost.
    const bool mdatsMayDie = !hasFragments && everyKeptTrackListsItsChunks(file);
    for (size_t i = 0; i < count; ++i) {
        const TopLevelBox& box = boxes[i];
        const uint64_t end = box.offset + box.size;
        const uint64_t payload = box.offset + box.headerSize;
        const bool holdsSamples = overlaps(file.chunksAtOpen, box.offset, end);
        const bool deadMoov = box.type == fourCc("moov") && i != file.moovIndex;
        layout.deadNow[i] = (isFreeSpaceType(box.type) || deadMoov) && !holdsSamples;
        if (deadMoov && holdsSamples && layout.firstStuckMoov == UINT64_MAX)
            layout.firstStuckMoov = box.offset;
        const bool replacedSamples = box.type == fourCc("mdat") && mdatsMayDie &&
                                     overlaps(file.chunksAtOpen, payload, end) &&
                                     !overlaps(layout.keptChunks, payload, end);
        layout.deadAfter[i] = layout.deadNow[i] || i == file.moovIndex || replacedSamples;
        if (!layout.deadNow[i])
            layout.appendAt = end;
        if (box.type == fourCc("moof") && layout.firstFragment == UINT64_MAX)
            layout.firstFragment = box.offset;
        if (layout.deadAfter[i])
            continue;
        layout.liveBytes += box.size;
        layout.liveEnd = end;
        // Every `mdat` that stays counts, an empty one too: a `moov` before
        // it stays before it (a metadata-only file stays streamable).
        const bool media = box.type == fourCc("moof") || box.type == fourCc("mdat");
        if (media && layout.firstMedia == UINT64_MAX)
            layout.firstMedia = box.offset;
    }
    const TopLevelBox& moov = boxes[file.moovIndex];
    // Samples inside the live `moov` would read what replaces it.
    if (overlaps(file.chunksAtOpen, moov.offset, moov.offset + moov.size))
        return false;
    layout.moovOffset = moov.offset;
    layout.moovEnd = moov.offset + moov.size;
    layout.mayAppend = !hasFragments && mayAppendAt(file, layout.appendAt, fileSize);

    for (size_t i = 0; i < count;) {
        if (!layout.deadNow[i]) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < count && layout.deadNow[last + 1]) ++last;
        const BoxRun run{boxes[i].offset, boxes[last].offset + boxes[last].size, i, last};
        if (run.end <= layout.appendAt)
            layout.freeRuns.push_back(run);
        i = last + 1;
    }
    size_t first = file.moovIndex;
    size_t last = file.moovIndex;
    while (first > 0 && layout.deadAfter[first - 1]) --first;
    while (last + 1 < count && layout.deadAfter[last + 1]) ++last;
    layout.moovRun = {boxes[first].offset, boxes[last].offset + boxes[last].size, first, last};
    layout.moovRunIsTail = layout.moovRun.end >= fileSize;
    return true;
}

}  // namespace zel::mp4
