// Lays out a whole file from a FileSpec: top-level order, mdat contents,
// fragments, and chunk offsets that point at the samples written.
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "support/mp4_builder.h"

namespace zel::test {
namespace {

// Handler types are compared without regard to case, so SOUN counts as sound. The cast is needed
// because tolower is undefined for negative char values.
bool isMediaHandler(const std::string& handler) {
    std::string lower = handler;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "soun" || lower == "vide";
}

uint64_t sampleBytes(const TrackSpec& track) {
    return trackMediaBytes(track).size();
}

// Chunk offsets for a track whose first sample byte sits at dataOffset.
std::vector<uint64_t> chunkOffsetsAt(const TrackSpec& track, uint64_t dataOffset) {
    const std::vector<Bytes> samples = trackSamples(track);
    // Zero samples per chunk means the whole track is one chunk. The lower bound of 1 keeps the
    // divisor below from being zero. sampleTable and chunkCount follow the same rule and must
    // agree with this one.
    const size_t perChunk =
        track.samplesPerChunk ? track.samplesPerChunk : std::max<size_t>(samples.size(), 1);
    std::vector<uint64_t> offsets;
    uint64_t position = dataOffset;
    // Only the first sample of each chunk records its position. With two samples per chunk and
    // sizes 10, 20 and 30 from offset 100, the result is 100 and 130.
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i % perChunk == 0)
            offsets.push_back(position);
        position += samples[i].size();
    }
    return offsets;
}

// Adds a chap reference to chapterId, joining an existing tref.
void addChapterReference(TrackSpec& track, uint32_t chapterId) {
    // The first tref found is the one extended: the id joins its chap list, or a chap box is added
    // if it has none. A new tref is made only when the track has no tref at all.
    for (BoxSpec& child : track.extraTrakChildren) {
        if (child.type != "tref")
            continue;
        for (BoxSpec& reference : child.children) {
            if (reference.type == "chap") {
                appendBe32(reference.body, chapterId);
                return;
            }
        }
        // trefChap builds a whole tref, so only its chap child is taken here to avoid nesting one
        // tref in another.
        child.children.push_back(trefChap({chapterId}).children.front());
        return;
    }
    track.extraTrakChildren.push_back(trefChap({chapterId}));
}

// A stretch of the file that is placed and measured as one unit. It is usually one box, but a
// fragment covers a moof and its mdat. Offset and size stay zero until the first pass in build.
struct Piece {
    enum Kind { kBox, kMoov, kMdat, kFragment, kSegmentIndex, kFragmentIndex } kind;
    BoxSpec box;                 // kBox
    std::vector<size_t> tracks;  // kMdat: tracks whose samples it holds, in order; kFragment: one track
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Turns a FileSpec into bytes in two stages. The constructor settles the tracks and the order of
// the pieces; build then renders each piece twice, first to measure it and again once the sample
// positions are known.
class Layout {
public:
    explicit Layout(const FileSpec& spec) : spec_(spec), tracks_(spec.tracks) {
        // Either the track or the whole file can ask for 64-bit chunk offsets.
        for (TrackSpec& track : tracks_) track.useCo64 = track.useCo64 || spec.co64;
        uint32_t maxId = 0;
        for (const TrackSpec& track : tracks_) maxId = std::max(maxId, track.id);
        // The chapter track takes the id after the highest one in use. With tracks 1 and 2 it
        // becomes 3, and the movie header announces 4 as the next free id.
        if (!spec.qtChapters.empty())
            addChapterTrack(++maxId);
        nextTrackId_ = maxId + 1;
        // Placing has to come after the chapter track is added, since it decides where that
        // track's samples go.
        placePieces();
    }

    BuiltFile build() {
        // Sizes do not depend on offsets, so one pass with zeros fixes the positions.
        uint64_t offset = 0;
        // In this pass dataOffsets_ is still empty, so render fills in zeros. Sizes hold in the
        // second pass because the offset width follows useCo64 rather than the value, the moof
        // base is stored as 64 bits, and the index boxes have a fixed length per fragment.
        for (Piece& piece : pieces_) {
            piece.offset = offset;
            piece.size = 0;
            for (const BoxSpec& box : render(piece)) piece.size += serializedSize(box);
            offset += piece.size;
        }
        locateTrackData();
        BuiltFile built;
        built.trackDataOffsets = dataOffsets_;
        for (size_t i = 0; i < pieces_.size(); ++i) {
            // The second render sees the real sample positions, and the index boxes now find the
            // final offset and size of each fragment.
            std::vector<BoxSpec> boxes = render(pieces_[i]);
            // The last box is the mdat both for a plain media piece and for a fragment. The size 0
            // in its header means that it runs to the end of the file.
            if (spec_.lastMdatSizeZero && i == lastMdatPiece())
                boxes.back().claimedSize = 0;
            appendBytes(built.bytes, serialize(boxes));
            if (pieces_[i].kind == Piece::kMoov) {
                built.moovOffset = pieces_[i].offset;
                built.moovSize = pieces_[i].size;
            }
        }
        // Drops everything after the moov. It is applied before truncateBytes, so both together
        // cut into the moov itself.
        if (spec_.truncateAfterMoov)
            built.bytes.resize(size_t(built.moovOffset + built.moovSize));
        // The cut is limited to the current length, so an excessive value leaves an empty file
        // instead of wrapping around.
        built.bytes.resize(built.bytes.size() -
                           size_t(std::min<uint64_t>(spec_.truncateBytes, built.bytes.size())));
        return built;
    }

private:
    void addChapterTrack(uint32_t chapterId) {
        std::vector<uint32_t> referrers = spec_.chapterReferrers;
        // Without explicit referrers, the first sound or video track refers to the chapters. If
        // there is no such track, no reference is written.
        if (referrers.empty()) {
            for (const TrackSpec& track : tracks_) {
                if (isMediaHandler(track.handler)) {
                    referrers.push_back(track.id);
                    break;
                }
            }
        }
        // References are added before the chapter track joins the list, so this loop does not
        // visit the chapter track itself.
        for (TrackSpec& track : tracks_)
            if (std::find(referrers.begin(), referrers.end(), track.id) != referrers.end())
                addChapterReference(track, chapterId);
        TrackSpec chapters = qtChapterTrack(chapterId, spec_.qtChapters);
        chapters.useCo64 = spec_.co64;
        // The index is taken before the push, when the size equals the position the new track will
        // get.
        chapterTrack_ = tracks_.size();
        tracks_.push_back(chapters);
    }

    bool isChapterTrack(size_t index) const { return chapterTrack_ && *chapterTrack_ == index; }

    // Fills pieces_ in file order. Media pieces are first collected in a separate list so that the
    // moov can go before or after them as a whole.
    void placePieces() {
        auto addBox = [this](BoxSpec box) { pieces_.push_back(Piece{Piece::kBox, std::move(box), {}}); };
        // Zero means no free box; sizes from 1 to 7 make freeBox throw.
        auto addFree = [&](uint32_t size) {
            if (size)
                addBox(freeBox(size));
        };
        addBox(ftyp(spec_.brand, {spec_.brand, "mp42", "isom"}));
        for (const BoxSpec& box : spec_.extraTopLevel) addBox(box);

        std::vector<Piece> media;
        if (spec_.emptyMdat)
            media.push_back(Piece{Piece::kMdat, {}, {}});
        // Chapter samples get an mdat of their own unless the spec wants them among the media
        // samples.
        std::optional<Piece> ownChapterMdat;
        if (chapterTrack_ && !spec_.chapterSamplesInMediaMdat)
            ownChapterMdat = Piece{Piece::kMdat, {}, {*chapterTrack_}};
        // In a fragmented file each track except the chapter track gets one moof and mdat pair,
        // and an init segment leaves these out. The chapter mdat goes straight into pieces_, which
        // puts it ahead of the moov.
        if (spec_.fragmented) {
            if (spec_.segmentIndex)
                media.push_back(Piece{Piece::kSegmentIndex, {}, {}});
            for (size_t i = 0; i < tracks_.size(); ++i)
                if (!isChapterTrack(i) && !spec_.initSegment)
                    media.push_back(Piece{Piece::kFragment, {}, {i}});
            if (spec_.fragmentIndex)
                media.push_back(Piece{Piece::kFragmentIndex, {}, {}});
            if (ownChapterMdat)
                pieces_.push_back(*ownChapterMdat);
        } else {
            // An empty mdat may already be in the list. Counting from here lets mdatIndex 0 mean
            // the first mdat that holds samples, not the empty one.
            const size_t firstMedia = media.size();
            for (size_t m = 0; m < std::max<size_t>(spec_.mdatCount, 1); ++m)
                media.push_back(Piece{Piece::kMdat, {}, {}});
            for (size_t i = 0; i < tracks_.size(); ++i) {
                if (isChapterTrack(i))
                    continue;
                // An mdatCount of 0 is treated as 1, as in the loop above, so index 0 is accepted
                // in both cases.
                if (tracks_[i].mdatIndex >= std::max<size_t>(spec_.mdatCount, 1))
                    throw std::invalid_argument("track mdatIndex beyond mdatCount");
                media[firstMedia + tracks_[i].mdatIndex].tracks.push_back(i);
            }
            // Chapter samples go behind the media samples of the first mdat, since the tracks in a
            // piece are written in list order.
            if (chapterTrack_ && spec_.chapterSamplesInMediaMdat)
                media[firstMedia].tracks.push_back(*chapterTrack_);
            if (ownChapterMdat)
                media.push_back(*ownChapterMdat);
        }

        // An mdat of size 0 swallows whatever follows it, so the moov must come first. For the
        // same reason the free box at the end is left out in that case. Fragments need the moov
        // before them because it declares their tracks.
        const bool moovFirst = spec_.moovFirst || spec_.fragmented || spec_.lastMdatSizeZero;
        if (moovFirst) {
            pieces_.push_back(Piece{Piece::kMoov, {}, {}});
            addFree(spec_.freeBetweenMoovAndMdat);
            pieces_.insert(pieces_.end(), media.begin(), media.end());
        } else {
            pieces_.insert(pieces_.end(), media.begin(), media.end());
            addFree(spec_.freeBetweenMoovAndMdat);
            pieces_.push_back(Piece{Piece::kMoov, {}, {}});
        }
        if (!spec_.lastMdatSizeZero)
            addFree(spec_.freeAtEnd);
    }

    // Searches from the end. When there is no mdat it returns the piece count, an index the loop
    // in build never reaches.
    size_t lastMdatPiece() const {
        for (size_t i = pieces_.size(); i-- > 0;)
            if (pieces_[i].kind == Piece::kMdat || pieces_[i].kind == Piece::kFragment)
                return i;
        return pieces_.size();
    }

    uint64_t mdatHeaderSize() const { return spec_.largeHeaders ? 16 : 8; }

    // Finds where the first sample byte of each track lands. Needs the piece offsets from the
    // first pass in build. Tracks whose samples are in no piece keep 0.
    void locateTrackData() {
        dataOffsets_.assign(tracks_.size(), 0);
        for (const Piece& piece : pieces_) {
            uint64_t position = piece.offset + mdatHeaderSize();
            if (piece.kind == Piece::kFragment) {
                // In a fragment the samples follow the moof and the mdat header. The moof can be
                // measured with a base of 0 because its length does not depend on that value.
                dataOffsets_[piece.tracks.front()] =
                    piece.offset + serializedSize(moof(piece.tracks.front(), 0)) + mdatHeaderSize();
            } else if (piece.kind == Piece::kMdat) {
                // Tracks lie back to back in the order mdat() appends them. For a piece at 1000
                // with an 8-byte header and a first track of 300 bytes, the tracks start at 1008
                // and 1308.
                for (size_t track : piece.tracks) {
                    dataOffsets_[track] = position;
                    position += sampleBytes(tracks_[track]);
                }
            }
        }
    }

    // The order of tracks here has to match locateTrackData, or the chunk offsets would point into
    // another track's samples.
    BoxSpec mdat(const std::vector<size_t>& tracks) const {
        BoxSpec box = leaf("mdat");
        for (size_t track : tracks) appendBytes(box.body, trackMediaBytes(tracks_[track]));
        box.largeHeader = spec_.largeHeaders;
        return box;
    }

    // Describes all samples of one track in a single traf. The base offset is a position in the
    // whole file, not one relative to the moof.
    BoxSpec moof(size_t track, uint64_t baseDataOffset) const {
        const TrackSpec& spec = tracks_[track];
        Bytes mfhd(4, 0);
        // Sequence numbers start at 1 and follow the track index, so a skipped chapter track
        // leaves a gap.
        appendBe32(mfhd, uint32_t(track + 1));
        Bytes tfhd = {0, 0, 0, 0x01};  // base-data-offset-present
        appendBe32(tfhd, spec.id);
        appendBe64(tfhd, baseDataOffset);
        // Version 1 stores the decode time as 64 bits. It is 0 because each track has just one
        // fragment, which starts at the beginning.
        Bytes tfdt = {1, 0, 0, 0};
        appendBe64(tfdt, 0);
        const std::vector<Bytes> samples = trackSamples(spec);
        const std::vector<uint32_t> durations = trackSampleDurations(spec);
        Bytes trun = {0, 0, 0x03, 0x01};  // data offset, sample duration and sample size present
        appendBe32(trun, uint32_t(samples.size()));
        // This offset counts from the base in tfhd, which already points at the first sample, so
        // nothing is added.
        appendBe32(trun, 0);
        for (size_t i = 0; i < samples.size(); ++i) {
            appendBe32(trun, durations[i]);
            appendBe32(trun, uint32_t(samples[i].size()));
        }
        return container("moof",
                         {leaf("mfhd", mfhd),
                          container("traf", {leaf("tfhd", tfhd), leaf("tfdt", tfdt), leaf("trun", trun)})});
    }

    // sidx version 0 of the fragments, for the first track: sizes of each
    // moof+mdat, offsets counted from the end of the sidx.
    BoxSpec segmentIndex() const {
        Bytes body(4, 0);
        appendBe32(body, tracks_.front().id);
        appendBe32(body, tracks_.front().timeScale);
        appendBe32(body, 0);  // earliest presentation time
        appendBe32(body, 0);  // first offset: the first moof follows
        std::vector<const Piece*> fragments;
        // The list of fragments is complete in both passes, so the entry count and the box length
        // stay fixed even while the sizes are still zero.
        for (const Piece& piece : pieces_)
            if (piece.kind == Piece::kFragment)
                fragments.push_back(&piece);
        appendBe16(body, 0);
        appendBe16(body, uint16_t(fragments.size()));
        for (const Piece* piece : fragments) {
            // The top bit of this word is the reference type; zero means media, so a fragment has
            // to stay below 2 GiB.
            appendBe32(body, uint32_t(piece->size));
            appendBe32(body, uint32_t(tracks_[piece->tracks.front()].duration));
            appendBe32(body, 0x90000000);  // starts with a SAP of type 1
        }
        return leaf("sidx", body);
    }

    // mfra: a version-1 tfra per fragmented track (one entry: time 0, the
    // moof's offset, traf/trun/sample 1 in one byte each), then mfro.
    BoxSpec fragmentIndex() const {
        std::vector<BoxSpec> children;
        // Starts with the 8-byte mfra header and the 16-byte mfro. Each tfra adds its header and
        // 35 bytes of body, so one fragment gives 24 + 43 = 67.
        uint64_t size = 8 + 16;
        for (const Piece& piece : pieces_) {
            if (piece.kind != Piece::kFragment)
                continue;
            Bytes body = {1, 0, 0, 0};
            appendBe32(body, tracks_[piece.tracks.front()].id);
            appendBe32(body, 0);
            appendBe32(body, 1);
            appendBe64(body, 0);
            appendBe64(body, piece.offset);
            body.insert(body.end(), {1, 1, 1});
            children.push_back(leaf("tfra", body));
            size += 8 + body.size();
        }
        Bytes mfro(4, 0);
        // The total size of the mfra sits in the last 4 bytes, so a reader can find the start of
        // the index from the end of the file.
        appendBe32(mfro, uint32_t(size));
        children.push_back(leaf("mfro", mfro));
        return container("mfra", children);
    }

    // The top-level boxes of a piece; a fragment is a moof followed by its mdat.
    std::vector<BoxSpec> render(const Piece& piece) const {
        switch (piece.kind) {
            case Piece::kBox:
                return {piece.box};
            case Piece::kMoov:
                return {moov()};
            case Piece::kMdat:
                return {mdat(piece.tracks)};
            case Piece::kFragment: {
                const size_t track = piece.tracks.front();
                // Empty offsets mark the measuring pass, when no position is known yet.
                return {moof(track, dataOffsets_.empty() ? 0 : dataOffsets_[track]), mdat(piece.tracks)};
            }
            case Piece::kSegmentIndex:
                return {segmentIndex()};
            case Piece::kFragmentIndex:
                return {fragmentIndex()};
        }
        return {};
    }

    BoxSpec moov() const {
        std::vector<BoxSpec> children;
        uint64_t duration = 0;
        // The movie lasts as long as its longest track, converted to movie units and rounded down:
        // 90000 units at 44100 per second become 2040 at 1000. Tracks with a time scale of 0 are
        // skipped to avoid dividing by zero.
        for (const TrackSpec& track : tracks_)
            if (track.timeScale)
                duration =
                    std::max<uint64_t>(duration, track.duration * spec_.movieTimeScale / track.timeScale);
        // An explicit movieDuration still wins over this zero when the header is written below.
        if (spec_.fragmented && spec_.lengthOnlyInFragments)
            duration = 0;
        children.push_back(mvhd(spec_.movieTimeScale, spec_.movieDuration.value_or(duration), nextTrackId_));
        std::vector<BoxSpec> trex;
        // The mehd box goes in first, so it precedes the trex boxes inside mvex.
        if (spec_.fragmented && spec_.movieExtends) {
            Bytes mehd(4, 0);
            appendBe32(mehd, uint32_t(*spec_.movieExtends));
            trex.push_back(leaf("mehd", mehd));
        }
        for (size_t i = 0; i < tracks_.size(); ++i) {
            const bool fragmentedTrack = spec_.fragmented && !isChapterTrack(i);
            if (fragmentedTrack) {
                // Works on a copy because tracks_ must keep its samples for the moof and mdat.
                TrackSpec empty = tracks_[i];
                empty.samples.clear();
                empty.sampleDurations.clear();
                // Clearing the list is not enough: with a nonzero count, trackSamples would
                // generate samples and the sample tables would not be empty.
                empty.sampleCount = 0;
                if (spec_.lengthOnlyInFragments)
                    empty.duration = 0;
                children.push_back(trak(empty, {}, spec_.movieTimeScale));
                Bytes body(4, 0);
                appendBe32(body, tracks_[i].id);
                // Sample description 1 is the default. The default duration and size can be 0
                // because the trun states both for every sample.
                appendBe32(body, 1);
                appendBe32(body, 0);
                appendBe32(body, 0);
                appendBe32(body, 0);
                trex.push_back(leaf("trex", body));
            } else {
                // The chapter track takes this branch even in a fragmented file, so its samples
                // are found through ordinary chunk offsets.
                const uint64_t at = dataOffsets_.empty() ? 0 : dataOffsets_[i];
                children.push_back(trak(tracks_[i], chunkOffsetsAt(tracks_[i], at), spec_.movieTimeScale));
            }
        }
        // The mvex box tells readers to expect fragments, so it is written even when an init
        // segment carries none.
        if (spec_.fragmented)
            children.push_back(container("mvex", trex));
        if (std::optional<BoxSpec> box = userData())
            children.push_back(*box);
        children.insert(children.end(), spec_.extraMoovChildren.begin(), spec_.extraMoovChildren.end());
        BoxSpec box = container("moov", children);
        box.largeHeader = spec_.largeHeaders;
        return box;
    }

    // Nero chapters need a udta to live in, so they bring one about even when noUdta is set. That
    // udta then holds only the chapter list. Without chapters, noUdta leaves the box out
    // altogether.
    std::optional<BoxSpec> userData() const {
        const bool nero = !spec_.neroChapters.empty();
        if (spec_.noUdta && !nero)
            return std::nullopt;
        std::vector<BoxSpec> children;
        // emptyUdta suppresses meta and the extra children alike, but the chapter list is still
        // added further down.
        if (!spec_.noUdta && !spec_.emptyUdta) {
            if (!spec_.noMeta) {
                // The order is handler, free space, item list, free space; either free box is left
                // out when its size is 0.
                std::vector<BoxSpec> metaChildren = {hdlr("mdir")};
                if (spec_.freeBeforeIlst)
                    metaChildren.push_back(freeBox(spec_.freeBeforeIlst));
                if (!spec_.noIlst)
                    metaChildren.push_back(ilst(spec_.items));
                if (spec_.freeAfterIlst)
                    metaChildren.push_back(freeBox(spec_.freeAfterIlst));
                BoxSpec metaBox = meta(metaChildren, spec_.fullMeta);
                metaBox.largeHeader = spec_.largeHeaders;
                children.push_back(metaBox);
            }
            children.insert(children.end(), spec_.extraUdtaChildren.begin(), spec_.extraUdtaChildren.end());
        }
        if (nero)
            children.push_back(chpl(spec_.neroChapters));
        BoxSpec box = udta(children);
        box.largeHeader = spec_.largeHeaders;
        return box;
    }

    // Held by reference, so the spec has to outlive the layout.
    const FileSpec& spec_;
    std::vector<TrackSpec> tracks_;
    std::optional<size_t> chapterTrack_;
    uint32_t nextTrackId_ = 1;
    std::vector<Piece> pieces_;
    // Uses the same index as tracks_. It stays empty until locateTrackData runs, and rendering
    // takes that as the sign of the measuring pass.
    std::vector<uint64_t> dataOffsets_;
};

}  // namespace

// The temporary layout is gone once the expression ends, while the spec belongs to the caller and
// lasts longer.
BuiltFile buildLaidOut(const FileSpec& spec) {
    return Layout(spec).build();
}

Bytes buildFile(const FileSpec& spec) {
    return buildLaidOut(spec).bytes;
}

}  // namespace zel::test
