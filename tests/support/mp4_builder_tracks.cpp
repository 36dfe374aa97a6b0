// ftyp, mvhd and whole trak boxes with their sample tables.
#include <algorithm>
#include <cctype>

#include "support/mp4_builder.h"

namespace zel::test {
namespace {

// An identity transform: the first two diagonal entries are 1.0 in 16.16 fixed point, while the
// last is 1.0 in 2.30, which is why it reads 0x40000000.
constexpr uint32_t kUnitMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
// Three 5-bit letters, each stored as its ASCII code minus 0x60: u is 21, n is 14 and d is 4, so
// 21 << 10 | 14 << 5 | 4 gives 0x55C4.
constexpr uint16_t kLanguageUnd = 0x55C4;

// Handlers are compared in lower case, so a track with handler "VIDE" gets the video boxes while
// its hdlr keeps the spelling given. The lambda takes unsigned char because tolower is undefined
// for negative values.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void appendMatrix(Bytes& out) {
    for (uint32_t value : kUnitMatrix) appendBe32(out, value);
}

// The product is taken in 128 bits so that a large 64-bit duration cannot overflow before the
// division, which rounds down. 132300 units at 44100 become 3000 at 1000; a zero source scale
// gives 0 instead of dividing by it.
uint64_t scaled(uint64_t duration, uint32_t from, uint32_t to) {
    return from == 0 ? 0 : uint64_t((unsigned __int128)duration * to / from);
}

// The duration here counts in the movie's time scale, unlike mdhd's. Once it no longer fits 32
// bits the box becomes version 1, which widens the two times and the duration to 64 bits but
// leaves the track ID at 32.
BoxSpec tkhd(const TrackSpec& track, uint32_t movieTimeScale) {
    const uint64_t duration = scaled(track.duration, track.timeScale, movieTimeScale);
    const bool wide = duration > 0xFFFFFFFFull;
    Bytes body;
    // Version takes the top byte and the flags the lower 24 bits. The flags are not masked, so a
    // larger value would spill into the version.
    appendBe32(body, (uint32_t(wide ? 1 : 0) << 24) | track.tkhdFlags);
    if (wide) {
        appendBe64(body, 0);
        appendBe64(body, 0);
    } else {
        appendBe32(body, 0);
        appendBe32(body, 0);
    }
    appendBe32(body, track.id);
    appendBe32(body, 0);
    if (wide) {
        appendBe64(body, duration);
    } else {
        appendBe32(body, uint32_t(duration));
    }
    appendBe64(body, 0);
    appendBe16(body, 0);  // layer
    appendBe16(body, 0);  // alternate group
    appendBe16(body, lowered(track.handler) == "soun" ? 0x0100 : 0);
    appendBe16(body, 0);
    appendMatrix(body);
    const bool video = lowered(track.handler) == "vide";
    // Width and height in 16.16 fixed point; they must match the 64 by 64 picture that videoEntry
    // declares.
    appendBe32(body, video ? 64u << 16 : 0);
    appendBe32(body, video ? 64u << 16 : 0);
    return leaf("tkhd", body);
}

// Width is decided from the duration in the track's own units, so mdhd and tkhd may differ in
// version: 5,000,000,000 units at 1,000,000 per second need version 1 here, but are 5,000,000 in a
// movie scale of 1000 and fit version 0 there.
BoxSpec mdhd(const TrackSpec& track) {
    const bool wide = track.duration > 0xFFFFFFFFull;
    Bytes body;
    appendBe32(body, uint32_t(wide ? 1 : 0) << 24);
    if (wide) {
        appendBe64(body, 0);
        appendBe64(body, 0);
        appendBe32(body, track.timeScale);
        appendBe64(body, track.duration);
    } else {
        appendBe32(body, 0);
        appendBe32(body, 0);
        appendBe32(body, track.timeScale);
        appendBe32(body, uint32_t(track.duration));
    }
    appendBe16(body, kLanguageUnd);
    appendBe16(body, 0);
    return leaf("mdhd", body);
}

// The position in the table is the frequency index that AAC configurations use. A rate outside the
// table falls back to 4, the index of 44100.
uint8_t aacFrequencyIndex(uint32_t rate) {
    constexpr uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
    for (uint8_t i = 0; i < 13; ++i)
        if (kRates[i] == rate)
            return i;
    return 4;
}

// The length is a single byte whose top bit would mean that more length bytes follow, so a body
// must stay under 128 bytes. The nested descriptors of audioEntry are built from the inside out
// for this reason; the outermost body is 25 bytes.
void appendDescriptor(Bytes& out, uint8_t tag, const Bytes& body) {
    out.push_back(tag);
    out.push_back(uint8_t(body.size()));
    appendBytes(out, body);
}

// mp4a with an esds describing AAC LC mono at the track's rate.
BoxSpec audioEntry(uint32_t rate) {
    Bytes decoderSpecific;
    const uint8_t frequency = aacFrequencyIndex(rate);
    // Packs 5 bits of object type (2, AAC LC), 4 bits of frequency index, 4 bits of channel count
    // and 3 zero bits. The index straddles the two bytes: for 44100 it is 4, giving 0x12 0x08.
    decoderSpecific.push_back(uint8_t((2 << 3) | (frequency >> 1)));
    decoderSpecific.push_back(uint8_t(((frequency & 1) << 7) | (1 << 3)));
    Bytes decoderConfig = {0x40, 0x15, 0, 0, 0};
    appendBe32(decoderConfig, 128000);
    appendBe32(decoderConfig, 128000);
    appendDescriptor(decoderConfig, 0x05, decoderSpecific);
    Bytes es = {0, 1, 0};
    appendDescriptor(es, 0x04, decoderConfig);
    appendDescriptor(es, 0x06, Bytes{0x02});
    Bytes esdsBody = {0, 0, 0, 0};
    appendDescriptor(esdsBody, 0x03, es);

    Bytes body(6, 0);
    appendBe16(body, 1);  // data reference index
    appendBe64(body, 0);
    appendBe16(body, 1);   // channels
    appendBe16(body, 16);  // bits per sample
    appendBe32(body, 0);
    // The rate field is 16.16, so a rate above 65535 has no room and is written as 0. For 96000 or
    // 88200 the esds index still carries the real rate.
    appendBe32(body, (rate > 0xFFFF ? 0 : rate) << 16);
    BoxSpec entry = leaf("mp4a", body);
    entry.children.push_back(leaf("esds", esdsBody));
    return entry;
}

// Uncompressed 32-bit video: any sample bytes are a valid picture.
BoxSpec videoEntry() {
    Bytes body(6, 0);
    appendBe16(body, 1);
    body.insert(body.end(), 16, 0);
    appendBe16(body, 64);
    appendBe16(body, 64);
    appendBe32(body, 0x00480000);
    appendBe32(body, 0x00480000);
    appendBe32(body, 0);
    appendBe16(body, 1);             // frames per sample
    body.insert(body.end(), 32, 0);  // compressor name
    appendBe16(body, 32);            // depth
    appendBe16(body, 0xFFFF);
    return leaf("raw ", body);
}

BoxSpec textEntry() {
    Bytes body(6, 0);
    appendBe16(body, 1);
    appendBe32(body, 1);  // display flags
    appendBe32(body, 1);  // justification
    body.insert(body.end(), 6 + 8 + 8, 0);
    appendBe16(body, 0);
    appendBe16(body, 0);
    body.insert(body.end(), 3 + 6, 0);
    return leaf("text", body);
}

// Audio takes the track's time scale as its sample rate. An unknown handler gets an entry with
// just the fields common to every sample entry: six reserved bytes and data reference index 1.
BoxSpec defaultEntry(const TrackSpec& track) {
    const std::string handler = lowered(track.handler);
    if (handler == "soun")
        return audioEntry(track.timeScale);
    if (handler == "vide")
        return videoEntry();
    if (handler == "text")
        return textEntry();
    Bytes body(6, 0);
    appendBe16(body, 1);
    return leaf("zdat", body);
}

BoxSpec mediaHeader(const TrackSpec& track) {
    const std::string handler = lowered(track.handler);
    if (handler == "soun")
        return leaf("smhd", Bytes(8, 0));
    if (handler == "vide")
        return leaf("vmhd", Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    if (handler == "text") {
        Bytes gmin = {0, 0, 0, 0, 0x00, 0x40, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0, 0, 0, 0};
        Bytes text;
        appendMatrix(text);
        return container("gmhd", {leaf("gmin", gmin), leaf("text", text)});
    }
    return leaf("nmhd", Bytes(4, 0));
}

// Writes bits from the most significant end into a zeroed buffer of fixed size. Zero bits merely
// advance the position, and put does not check for the end, so callers compare bitsLeft first.
// take moves the buffer out and must come last.
class BitWriter {
public:
    explicit BitWriter(size_t bytes) : bytes_(bytes, 0) {}
    size_t bitsLeft() const { return bytes_.size() * 8 - bit_; }
    void put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i, ++bit_)
            if ((value >> i) & 1)
                bytes_[bit_ / 8] |= uint8_t(0x80 >> (bit_ % 8));
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    size_t bit_ = 0;
};

// An AAC LC frame of pattern.size() bytes that decodes to silence: fill elements
// carrying the pattern bytes, one empty mono channel element, the end element,
// then zero bytes (which decoders skip). Tiny samples are all zeros.
Bytes silentAacFrame(const Bytes& pattern) {
    // Kept free by every fill element: 29 bits for the empty channel element and 3 for the end
    // element, without which the frame would not decode.
    constexpr int kChannelAndEndBits = 29 + 3;
    BitWriter bits(pattern.size());
    // Byte 0 of the pattern is held back: it pads a fill element once the other bytes have run
    // out.
    size_t next = 1;
    while (next < pattern.size()) {
        const size_t room = bits.bitsLeft();
        // Stops when the reserved bits, the longest fill header and two bytes no longer fit. A
        // 64-byte frame has 512 bits: the first fill holds 58 bytes and takes 479 bits, the 33
        // left end the loop, and the closing elements use 32 of them.
        if (room < size_t(kChannelAndEndBits) + 15 + 8 + 8)
            break;
        // A fill element holds count bytes; the first byte 0 makes it plain fill data.
        size_t count = std::min<size_t>((room - kChannelAndEndBits - 15) / 8, 269);
        // Below 15 bytes the header has no escape byte and shrinks from 15 bits to 7, so the count
        // is worked out again, capped at 14, the largest the short form can hold.
        if (count < 15)
            count = std::min<size_t>((room - kChannelAndEndBits - 7) / 8, 14);
        bits.put(6, 3);
        if (count >= 15) {
            // A 4-bit count of 15 announces an extra byte, and the real count is that byte plus
            // 14: 58 is written as 44, and 255 gives the limit of 269.
            bits.put(15, 4);
            bits.put(uint32_t(count - 14), 8);
        } else {
            bits.put(uint32_t(count), 4);
        }
        bits.put(0, 8);
        for (size_t i = 1; i < count; ++i) bits.put(pattern[next < pattern.size() ? next++ : 0], 8);
    }
    if (bits.bitsLeft() >= size_t(kChannelAndEndBits)) {
        bits.put(0, 29);  // single channel element, tag 0, gain 0, no bands
        bits.put(7, 3);
    }
    return bits.take();
}

// Expects one offset per chunk, as many as chunkCount returns for the same track; the stsc entries
// are worked out from that count, not from the offsets.
BoxSpec sampleTable(const TrackSpec& track, const std::vector<uint64_t>& chunkOffsets) {
    const std::vector<Bytes> samples = trackSamples(track);
    const size_t count = samples.size();

    // Equal neighbouring durations collapse into one stts entry: the default track, 132300 units
    // over 12 samples, yields the single run of 12 with delta 11025.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t delta : trackSampleDurations(track)) {
        if (!runs.empty() && runs.back().second == delta) {
            ++runs.back().first;
        } else {
            runs.push_back({1, delta});
        }
    }
    Bytes stts = {0, 0, 0, 0};
    appendBe32(stts, uint32_t(runs.size()));
    for (auto [runLength, delta] : runs) {
        appendBe32(stts, runLength);
        appendBe32(stts, delta);
    }

    const size_t perChunk = track.samplesPerChunk ? track.samplesPerChunk : std::max<size_t>(count, 1);
    Bytes stsc = {0, 0, 0, 0};
    const size_t chunks = chunkCount(track);
    // An stsc entry holds until the next one begins, so a second is needed just when the last
    // chunk is short. Ten samples at 4 per chunk give 3 chunks, with entries for 4 samples from
    // chunk 1 and 2 samples from chunk 3.
    const size_t lastChunkSamples = count - (chunks ? (chunks - 1) * perChunk : 0);
    const bool lastDiffers = chunks > 1 && lastChunkSamples != perChunk;
    appendBe32(stsc, chunks == 0 ? 0 : (lastDiffers ? 2 : 1));
    if (chunks) {
        appendBe32(stsc, 1);
        appendBe32(stsc, uint32_t(chunks == 1 ? count : perChunk));
        appendBe32(stsc, 1);
        if (lastDiffers) {
            appendBe32(stsc, uint32_t(chunks));
            appendBe32(stsc, uint32_t(lastChunkSamples));
            appendBe32(stsc, 1);
        }
    }

    // For an empty track all_of is true without calling the lambda, and the check on count below
    // then keeps front() off the empty vector. A shared size goes in the header with no table;
    // size 0 announces one size per sample.
    const bool uniform = std::all_of(samples.begin(), samples.end(),
                                     [&](const Bytes& s) { return s.size() == samples.front().size(); });
    Bytes stsz = {0, 0, 0, 0};
    appendBe32(stsz, uniform && count ? uint32_t(samples.front().size()) : 0);
    appendBe32(stsz, uint32_t(count));
    if (!uniform)
        for (const Bytes& sample : samples) appendBe32(stsz, uint32_t(sample.size()));

    Bytes offsets = {0, 0, 0, 0};
    appendBe32(offsets, uint32_t(chunkOffsets.size()));
    for (uint64_t offset : chunkOffsets) {
        if (track.useCo64) {
            appendBe64(offsets, offset);
        } else {
            appendBe32(offsets, uint32_t(offset));
        }
    }

    BoxSpec stsd = fullContainer("stsd", 0, 0, {track.sampleEntry.value_or(defaultEntry(track))});
    // The entry count belongs after version and flags but before the entries. The body is
    // serialized ahead of the children, so appending to it puts the count in the right place.
    appendBe32(stsd.body, 1);
    return container("stbl", {stsd, leaf("stts", stts), leaf("stsc", stsc), leaf("stsz", stsz),
                              leaf(track.useCo64 ? "co64" : "stco", offsets)});
}

}  // namespace

BoxSpec ftyp(std::string majorBrand, std::vector<std::string> compatible) {
    Bytes body = bytesOf(majorBrand);
    appendBe32(body, 0);
    for (const std::string& brand : compatible) appendString(body, brand);
    return leaf("ftyp", body);
}

BoxSpec mvhd(uint32_t timeScale, uint64_t duration, uint32_t nextTrackId) {
    const bool wide = duration > 0xFFFFFFFFull;
    Bytes body;
    appendBe32(body, uint32_t(wide ? 1 : 0) << 24);
    if (wide) {
        appendBe64(body, 0);
        appendBe64(body, 0);
        appendBe32(body, timeScale);
        appendBe64(body, duration);
    } else {
        appendBe32(body, 0);
        appendBe32(body, 0);
        appendBe32(body, timeScale);
        appendBe32(body, uint32_t(duration));
    }
    appendBe32(body, 0x00010000);  // rate 1.0
    appendBe16(body, 0x0100);      // volume 1.0
    body.insert(body.end(), 10, 0);
    appendMatrix(body);
    body.insert(body.end(), 24, 0);
    appendBe32(body, nextTrackId);
    return leaf("mvhd", body);
}

std::vector<Bytes> trackSamples(const TrackSpec& track) {
    if (!track.samples.empty())
        return track.samples;
    // Generated audio must decode under the default AAC entry, so it is wrapped as silent frames.
    // With a sample entry of the caller's own the format is unknown here, and the plain pattern is
    // used.
    const bool silentAac = lowered(track.handler) == "soun" && !track.sampleEntry;
    std::vector<Bytes> samples;
    uint64_t position = 0;
    for (uint32_t i = 0; i < track.sampleCount; ++i) {
        Bytes pattern(track.sampleSize);
        for (uint8_t& byte : pattern) {
            // Adding position >> 8 keeps the pattern from repeating every 256 bytes: for track 1,
            // position 0 gives 73 and position 256 gives 74. Since the position runs on across
            // samples, misplaced data shows up in comparisons.
            byte = uint8_t(track.id * 73 + position * 13 + (position >> 8));
            ++position;
        }
        samples.push_back(silentAac ? silentAacFrame(pattern) : pattern);
    }
    return samples;
}

std::vector<uint32_t> trackSampleDurations(const TrackSpec& track) {
    const size_t count = track.samples.empty() ? track.sampleCount : track.samples.size();
    std::vector<uint32_t> deltas = track.sampleDurations;
    // An explicit list counts only if it has one delta per sample; otherwise it is replaced by the
    // even split. 100 units over 3 samples become 33, 33 and 34, so the sum stays exact.
    if (deltas.size() != count) {
        deltas.assign(count, count ? uint32_t(track.duration / count) : 0);
        if (count)
            deltas.back() = uint32_t(track.duration - uint64_t(deltas.front()) * (count - 1));
    }
    return deltas;
}

Bytes trackMediaBytes(const TrackSpec& track) {
    Bytes all;
    for (const Bytes& sample : trackSamples(track)) appendBytes(all, sample);
    return all;
}

size_t chunkCount(const TrackSpec& track) {
    const size_t count = track.samples.empty() ? track.sampleCount : track.samples.size();
    if (count == 0)
        return 0;
    if (track.samplesPerChunk == 0)
        return 1;
    // Rounds up so that a short last chunk is counted: 10 samples at 4 per chunk make 3.
    return (count + track.samplesPerChunk - 1) / track.samplesPerChunk;
}

BoxSpec trak(const TrackSpec& track, const std::vector<uint64_t>& chunkOffsets, uint32_t movieTimeScale) {
    Bytes dref = {0, 0, 0, 0};
    appendBe32(dref, 1);
    BoxSpec drefBox = leaf("dref", dref);
    // Flag 1 on the url entry says the media is in this same file, so it carries no address.
    drefBox.children.push_back(leaf("url ", Bytes{0, 0, 0, 1}));
    BoxSpec minf = container(
        "minf", {mediaHeader(track), container("dinf", {drefBox}), sampleTable(track, chunkOffsets)});
    BoxSpec handler = hdlr(track.handler);
    BoxSpec mdia = container("mdia", {mdhd(track), handler, minf});

    std::vector<BoxSpec> children = {tkhd(track, movieTimeScale)};
    children.insert(children.end(), track.extraTrakChildren.begin(), track.extraTrakChildren.end());
    children.push_back(mdia);
    children.insert(children.end(), track.trailingTrakChildren.begin(), track.trailingTrakChildren.end());
    return container("trak", children);
}

}  // namespace zel::test
