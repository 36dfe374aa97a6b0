/*
 * Lays out the chapter samples and `moov` as one run of bytes and makes the chapter track's chunk
 * offsets fit the place that run gets in the file. prepare() comes first and keeps the relative
 * offsets; build() and patchFor() then rewrite the offset box from those for each new position,
 * not from what the box holds by then. The kept pointer leads into file.moov, so that tree's boxes
 * must not move between the calls.
 */
#include "metadata_block.h"

#include "big_endian.h"
#include "box_header.h"
#include "tracks.h"

namespace zel::mp4 {

namespace {

// An `mdat` of up to this many payload bytes keeps an 8-byte header.
constexpr uint64_t kMaxSmallMdatPayload = 0xFFFFFFFFull - 8;

}  // namespace

bool MetadataBlock::prepare(Mp4File& file) {
    // Stays null when no samples are pending, which build() and patchFor() take as a block without
    // an `mdat`.
    chapterOffsetBox_ = nullptr;
    if (file.chapterSamples.empty())
        return true;
    if (file.chapterSamples.size() > kMaxSmallMdatPayload)
        return false;
    for (TrackInfo& track : usableTracks(file.moov)) {
        if (track.id != file.chapterTrackId)
            continue;
        Box* stco = track.trak->find({fourCc("mdia"), fourCc("minf"), fourCc("stbl"), fourCc("stco")});
        // `stco`: version and flags, a u32 count, then u32 offsets.
        if (!stco || stco->isContainer || stco->payload.size() < 8)
            return false;
        const uint8_t* body = stco->payload.data();
        uint32_t count = readU32(body + 4);
        // The entries must fill the payload exactly: 3 offsets need 8 + 12 = 20 bytes. The product
        // is taken in 64 bits so that a huge count cannot wrap to a matching size.
        if (uint64_t(count) * 4 != stco->payload.size() - 8)
            return false;
        versionAndFlags_.assign(body, body + 4);
        relativeOffsets_.resize(count);
        for (uint32_t i = 0; i < count; ++i) relativeOffsets_[i] = readU32(body + 8 + 4 * size_t(i));
        chapterOffsetBox_ = stco;
        return true;
    }
    return false;
}

// Needs a non-null chapterOffsetBox_. For a region at 1000 the samples start at 1008, so relative
// offsets 0 and 500 become 1008 and 1508. One result above 0xFFFFFFFF turns the whole table into
// `co64`, as all entries of a table share one width.
void MetadataBlock::setChunkOffsets(uint64_t offset) {
    const uint64_t payloadStart = offset + 8;
    bool needs64 = false;
    for (uint64_t relative : relativeOffsets_) {
        if (payloadStart + relative > 0xFFFFFFFFull)
            needs64 = true;
    }
    std::vector<uint8_t> body = versionAndFlags_;
    body.reserve(8 + relativeOffsets_.size() * (needs64 ? 8 : 4));
    appendU32(body, uint32_t(relativeOffsets_.size()));
    for (uint64_t relative : relativeOffsets_) {
        if (needs64) {
            appendU64(body, payloadStart + relative);
        } else {
            appendU32(body, uint32_t(payloadStart + relative));
        }
    }
    chapterOffsetBox_->type = needs64 ? fourCc("co64") : fourCc("stco");
    chapterOffsetBox_->payload = std::move(body);
}

bool MetadataBlock::build(Mp4File& file, uint64_t offset, std::vector<uint8_t>& block) {
    block.clear();
    if (chapterOffsetBox_)
        setChunkOffsets(offset);
    // Exactly the block's size, so that the one buffer is never grown or
    // over-allocated.
    const uint64_t mdatSize = chapterOffsetBox_ ? 8 + file.chapterSamples.size() : 0;
    // Measured after setChunkOffsets(), since a switch to `co64` makes `moov` larger.
    block.reserve(size_t(mdatSize + file.moov.size()));
    if (chapterOffsetBox_) {
        appendBoxHeader(block, fourCc("mdat"), file.chapterSamples.size(), false);
        block.insert(block.end(), file.chapterSamples.begin(), file.chapterSamples.end());
    }
    file.moov.appendTo(block);
    return true;
}

namespace {

// Where `target`'s payload starts in the serialised `box`, which starts at
// `start`; false when `target` is not in it.
bool payloadPosition(const Box& box, const Box* target, uint64_t start, uint64_t& at) {
    // The header's length depends on the size of what follows it, so the children are summed
    // before the first one can be placed.
    uint64_t body = box.prefix.size() + box.payloadSize();
    for (const Box& c : box.children) body += c.size();
    uint64_t position = start + boxHeaderSize(body, box.largeHeader) + box.prefix.size();
    for (const Box& c : box.children) {
        if (payloadPosition(c, target, position, at))
            return true;
        position += c.size();
    }
    if (&box != target)
        return false;
    // A leaf has no children to step over, so `position` is still right behind its header and
    // prefix.
    at = position;
    return true;
}

}  // namespace

bool MetadataBlock::patchFor(Mp4File& file, uint64_t offset, BlockPatch& patch) {
    patch = BlockPatch{};
    if (!chapterOffsetBox_)
        return true;
    const FourCc typeBefore = chapterOffsetBox_->type;
    const uint64_t sizeBefore = chapterOffsetBox_->payload.size();
    setChunkOffsets(offset);
    // The entry count is fixed, so the size changes only with the entry width. Everything behind
    // the table would then shift, and a patch in place could not express that.
    if (chapterOffsetBox_->type != typeBefore || chapterOffsetBox_->payload.size() != sizeBefore)
        return false;
    // `moov` follows the `mdat` in the block: with 100 sample bytes it starts at 108.
    if (!payloadPosition(file.moov, chapterOffsetBox_, 8 + file.chapterSamples.size(), patch.at))
        return false;
    patch.bytes = chapterOffsetBox_->payload;
    return true;
}

}  // namespace zel::mp4
