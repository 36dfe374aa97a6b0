// Building the block a save writes: the new `moov` and its chapter samples.
#include "mp4/save/metadata_block.h"

#include <algorithm>
#include <stdexcept>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/box_header.h"
#include "mp4/save/aux_info_offsets.h"
#include "mp4/save/zero_bytes.h"

namespace zel::mp4 {

namespace {

// An `mdat` of up to this many payload bytes keeps an 8-byte header.
constexpr uint64_t kMaxSmallMdatPayload = kMax32 - 8;
// A leaf payload of at least this many bytes is written from the tree
// rather than copied into the block.
constexpr uint64_t kBigLeafPayload = 256 * 1024;

uint64_t bodySize(const Box& box) {
    uint64_t body = box.prefix.size() + box.payloadSize();
    for (const Box& c : box.children) body += c.size();
    return body;
}

class PieceWriter {
public:
    explicit PieceWriter(BuiltBlock& block) : block_(block) {
        block_.inlineBytes.clear();
        block_.pieces.clear();
    }

    std::vector<uint8_t>& bytes() { return block_.inlineBytes; }

    void external(const uint8_t* data, uint64_t size) {
        closeInline();
        block_.pieces.push_back({at_, size, data, 0});
        at_ += size;
    }

    void finish() { closeInline(); }

    // Zeros from the static buffer, so that a wide gap costs no memory; in
    // pieces of 64 KiB, each a write of its own.
    void zeros(uint64_t size) {
        constexpr uint64_t kPiece = 64 * 1024;
        for (uint64_t done = 0; done < size;) {
            const uint64_t piece = std::min<uint64_t>(size - done, kPiece);
            external(zeroBytes(), piece);
            done += piece;
        }
    }

    // Serialises `box` as Box::appendTo does, but for `keepInline`.
    void append(const Box& box, const Box* keepInline) {
        if (box.onDisk)
            throw std::logic_error("a payload left on disk cannot be serialised");
        appendBoxHeader(bytes(), box.type, bodySize(box), box.largeHeader);
        bytes().insert(bytes().end(), box.prefix.begin(), box.prefix.end());
        for (const Box& c : box.children) append(c, keepInline);
        // A `saio` is re-pointed for each copy a save builds: it stays in the buffer.
        if (box.payload.size() >= kBigLeafPayload && &box != keepInline && box.type != fourCc("saio")) {
            external(box.payload.data(), box.payload.size());
        } else {
            bytes().insert(bytes().end(), box.payload.begin(), box.payload.end());
        }
    }

private:
    void closeInline() {
        const uint64_t size = block_.inlineBytes.size() - inlineStart_;
        if (size > 0)
            block_.pieces.push_back({at_, size, nullptr, inlineStart_});
        at_ += size;
        inlineStart_ = block_.inlineBytes.size();
    }

    BuiltBlock& block_;
    uint64_t at_ = 0;
    uint64_t inlineStart_ = 0;
};

}  // namespace

bool MetadataBlock::prepare(Mp4File& file) {
    chapterOffsetBox_ = nullptr;
    if (file.chapterSamples.empty())
        return true;
    if (file.chapterSamples.size() > kMaxSmallMdatPayload)
        return false;
    if (const TrackInfo* track = file.movie.track(file.chapterTrackId)) {
        Box* stco =
            trakOf(file.moov, *track).find({fourCc("mdia"), fourCc("minf"), fourCc("stbl"), fourCc("stco")});
        // `stco`: version and flags, a u32 count, then u32 offsets.
        if (!stco || stco->isContainer || stco->payload.size() < 8)
            return false;
        const uint8_t* body = stco->payload.data();
        uint32_t count = readU32(body + 4);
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

void MetadataBlock::setChunkOffsets(uint64_t payloadStart, bool& wide) {
    for (uint64_t relative : relativeOffsets_) {
        if (payloadStart + relative > kMax32)
            wide = true;
    }
    PayloadBytes body(versionAndFlags_.begin(), versionAndFlags_.end());
    body.reserve(8 + relativeOffsets_.size() * (wide ? 8 : 4));
    appendU32(body, uint32_t(relativeOffsets_.size()));
    for (uint64_t relative : relativeOffsets_) {
        if (wide) {
            appendU64(body, payloadStart + relative);
        } else {
            appendU32(body, uint32_t(payloadStart + relative));
        }
    }
    chapterOffsetBox_->type = wide ? fourCc("co64") : fourCc("stco");
    chapterOffsetBox_->payload = std::move(body);
}

uint64_t MetadataBlock::mdatSize(const Mp4File& file) const {
    return chapterOffsetBox_ ? 8 + file.chapterSamples.size() : 0;
}

bool MetadataBlock::layOut(Mp4File& file, uint64_t offset) {
    const uint64_t moovAt = samplesAfterMoov_ ? offset : offset + mdatSize(file);
    // The chapter offsets after the `moov` depend on its size, which a wider
    // table of them or a widened `saio` grows; a form once widened stays
    // wide, so that the sizes settle.
    bool wide = false;
    for (int round = 0; round < 4; ++round) {
        const uint64_t sizeBefore = file.moov.size();
        if (chapterOffsetBox_)
            setChunkOffsets(samplesAfterMoov_ ? offset + sizeBefore + gap() + 8 : offset + 8, wide);
        if (!pointAuxInfoOffsets(file.moov, file.auxInfoAnchors, moovAt))
            return false;
        if (file.moov.size() == sizeBefore)
            return true;
    }
    return false;
}

void MetadataBlock::appendSamples(const Mp4File& file, std::vector<uint8_t>& block) const {
    if (!chapterOffsetBox_)
        return;
    appendBoxHeader(block, fourCc("mdat"), file.chapterSamples.size(), false);
    block.insert(block.end(), file.chapterSamples.begin(), file.chapterSamples.end());
}

bool MetadataBlock::build(Mp4File& file, uint64_t offset, std::vector<uint8_t>& block) {
    block.clear();
    if (!layOut(file, offset))
        return false;
    // Exactly the block's size, so that the one buffer is never grown or
    // over-allocated. A buffer of an earlier round that is too small goes
    // first: the new one is not allocated beside it.
    const size_t size = size_t(mdatSize(file) + file.moov.size() + gap());
    if (block.capacity() < size)
        std::vector<uint8_t>().swap(block);
    block.reserve(size);
    if (!samplesAfterMoov_)
        appendSamples(file, block);
    file.moov.appendTo(block);
    if (gap() > 0) {
        appendBoxHeader(block, fourCc("free"), gap() - 8, false);
        block.resize(block.size() + size_t(gap() - 8), 0);
    }
    if (samplesAfterMoov_)
        appendSamples(file, block);
    return true;
}

bool MetadataBlock::build(Mp4File& file, uint64_t offset, BuiltBlock& block) {
    if (!layOut(file, offset))
        return false;
    PieceWriter writer(block);
    auto samples = [&] {
        if (!chapterOffsetBox_)
            return;
        const std::vector<uint8_t>& samples = file.chapterSamples;
        appendBoxHeader(writer.bytes(), fourCc("mdat"), samples.size(), false);
        if (samples.size() >= kBigLeafPayload) {
            writer.external(samples.data(), samples.size());
        } else {
            writer.bytes().insert(writer.bytes().end(), samples.begin(), samples.end());
        }
    };
    if (!samplesAfterMoov_)
        samples();
    // The chapter track's chunk offsets stay in the buffer, where a patch
    // can change them.
    writer.append(file.moov, chapterOffsetBox_);
    if (gap() > 0) {
        appendBoxHeader(writer.bytes(), fourCc("free"), gap() - 8, false);
        writer.zeros(gap() - 8);
    }
    if (samplesAfterMoov_)
        samples();
    writer.finish();
    return true;
}

const uint8_t* BuiltBlock::bytesAt(uint64_t at, uint64_t& runLength) const {
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), at,
                                  [](uint64_t value, const Piece& p) { return value < p.at; });
    if (piece == pieces.begin()) {
        runLength = 0;
        return nullptr;
    }
    --piece;
    const uint64_t into = at - piece->at;
    if (into >= piece->size) {
        runLength = 0;
        return nullptr;
    }
    runLength = piece->size - into;
    return (piece->external ? piece->external : inlineBytes.data() + piece->inlineAt) + into;
}

std::vector<uint8_t> BuiltBlock::joined() const {
    std::vector<uint8_t> all;
    all.reserve(size_t(size()));
    for (const Piece& p : pieces) {
        const uint8_t* data = p.external ? p.external : inlineBytes.data() + p.inlineAt;
        all.insert(all.end(), data, data + p.size);
    }
    return all;
}

namespace {

// Where `target`'s payload starts in the serialised `box`, which starts at
// `start`; false when `target` is not in it.
bool payloadPosition(const Box& box, const Box* target, uint64_t start, uint64_t& at) {
    uint64_t position = start + boxHeaderSize(bodySize(box), box.largeHeader) + box.prefix.size();
    for (const Box& c : box.children) {
        if (payloadPosition(c, target, position, at))
            return true;
        position += c.size();
    }
    if (&box != target)
        return false;
    at = position;
    return true;
}

}  // namespace

bool MetadataBlock::patchFor(Mp4File& file, uint64_t offset, BlockPatch& patch) {
    patch = BlockPatch{};
    // Re-pointed `saio` offsets differ between the copies too: the final
    // copy is built whole.
    if (!file.auxInfoAnchors.empty())
        return false;
    if (!chapterOffsetBox_)
        return true;
    const FourCc typeBefore = chapterOffsetBox_->type;
    const uint64_t sizeBefore = chapterOffsetBox_->payload.size();
    bool wide = typeBefore == fourCc("co64");
    setChunkOffsets(samplesAfterMoov_ ? offset + file.moov.size() + gap() + 8 : offset + 8, wide);
    if (chapterOffsetBox_->type != typeBefore || chapterOffsetBox_->payload.size() != sizeBefore)
        return false;
    if (!payloadPosition(file.moov, chapterOffsetBox_, samplesAfterMoov_ ? 0 : mdatSize(file), patch.at))
        return false;
    patch.bytes.assign(chapterOffsetBox_->payload.begin(), chapterOffsetBox_->payload.end());
    return true;
}

}  // namespace zel::mp4
