// iTunes items, meta/udta, Android metadata and both kinds of chapters.
#include "support/mp4_builder.h"

namespace zel::test {

BoxSpec dataBox(uint32_t dataType, Bytes payload) {
    Bytes body;
    appendBe32(body, dataType & 0xFFFFFF);  // version 0, then the 24-bit type
    appendBe32(body, 0);                    // locale
    appendBytes(body, payload);
    return leaf("data", body);
}

// Data type 1 marks the payload as UTF-8 text.
BoxSpec textItem(std::string code, std::string_view text) {
    return dataItem(std::move(code), 1, bytesOf(text));
}

BoxSpec dataItem(std::string code, uint32_t dataType, Bytes payload) {
    return container(std::move(code), {dataBox(dataType, std::move(payload))});
}

// Puts one data box per value under a single item, in the order given, unlike dataItem, which
// holds exactly one.
BoxSpec multiDataItem(std::string code, std::vector<std::pair<uint32_t, Bytes>> values) {
    BoxSpec item = container(std::move(code), {});
    for (auto& [type, payload] : values) item.children.push_back(dataBox(type, std::move(payload)));
    return item;
}

// The payload is 8 bytes, with two unused bytes on each side of the numbers: track 3 of 12 is 00
// 00 00 03 00 0C 00 00.
BoxSpec trackItem(uint16_t index, uint16_t total) {
    Bytes payload;
    appendBe16(payload, 0);
    appendBe16(payload, index);
    appendBe16(payload, total);
    appendBe16(payload, 0);
    return dataItem("trkn", 0, payload);
}

// Same layout as the track number but without the last two bytes, so the payload is 6 bytes long.
BoxSpec diskItem(uint16_t index, uint16_t total) {
    Bytes payload;
    appendBe16(payload, 0);
    appendBe16(payload, index);
    appendBe16(payload, total);
    return dataItem("disk", 0, payload);
}

namespace {

// `mean` and `name` are full boxes: 4 bytes of version/flags, then the text.
BoxSpec fullTextBox(std::string type, std::string_view text) {
    Bytes body(4, 0);
    appendString(body, text);
    return leaf(std::move(type), body);
}

}  // namespace

BoxSpec freeformItem(std::string_view mean, std::string_view name, std::string_view value) {
    return container("----",
                     {fullTextBox("mean", mean), fullTextBox("name", name), dataBox(1, bytesOf(value))});
}

// Each image gets its own data box inside one covr item. The optional name box comes after all of
// them, so a reader meets a child that is not a data box at the end.
BoxSpec coverItem(std::vector<CoverImage> images, std::optional<std::string> trailingName) {
    BoxSpec item = container("covr", {});
    for (CoverImage& image : images) item.children.push_back(dataBox(image.dataType, std::move(image.bytes)));
    if (trailingName)
        item.children.push_back(fullTextBox("name", *trailingName));
    return item;
}

BoxSpec emptyItem(std::string code) {
    return leaf(std::move(code));
}

BoxSpec ilst(std::vector<BoxSpec> items) {
    return container("ilst", std::move(items));
}

// With a four-character handler type the body is 25 bytes: 8 zero bytes, the type, 12 reserved
// bytes and the terminator of the empty name.
BoxSpec hdlr(std::string_view handlerType) {
    Bytes body(8, 0);  // version/flags, pre-defined
    appendString(body, handlerType);
    body.insert(body.end(), 12, 0);
    body.push_back(0);  // empty name
    return leaf("hdlr", body);
}

// In the full form 4 bytes of version and flags stand before the first child; in the plain form
// the first child follows the box header directly.
BoxSpec meta(std::vector<BoxSpec> children, bool full) {
    return full ? fullContainer("meta", 0, 0, std::move(children)) : container("meta", std::move(children));
}

BoxSpec udta(std::vector<BoxSpec> children) {
    return container("udta", std::move(children));
}

// Keys and values live in separate boxes tied together by position: the first entry in keys names
// the first item in ilst. Both are filled in the same loop so that they cannot drift apart.
BoxSpec androidMeta(const std::vector<std::pair<std::string, std::string>>& keyValues) {
    Bytes keys(4, 0);
    appendBe32(keys, uint32_t(keyValues.size()));
    std::vector<BoxSpec> items;
    uint32_t index = 0;
    for (const auto& [key, value] : keyValues) {
        // The entry size counts its own 4 bytes and the namespace, so a 5-byte key is stored as
        // 13.
        appendBe32(keys, uint32_t(8 + key.size()));
        appendString(keys, "mdta");
        appendString(keys, key);
        Bytes code;
        appendBe32(code, ++index);  // items are named by their 1-based key number
        // Building the string from iterators keeps the zero bytes. Item 1 gets the type 00 00 00
        // 01, which is still the 4 bytes serialization demands.
        items.push_back(textItem(std::string(code.begin(), code.end()), value));
    }
    return meta({hdlr("mdta"), leaf("keys", keys), ilst(std::move(items))}, false);
}

BoxSpec quickTimeText(std::string code, std::string_view text) {
    Bytes body;
    // The length counts the text alone, not the language code after it, and holds at most 65535.
    appendBe16(body, uint16_t(text.size()));
    appendBe16(body, 0x55C4);  // `und`
    appendString(body, text);
    return leaf(std::move(code), body);
}

// Version 1 has a reserved byte and a 32-bit chapter count. Other versions store the count in one
// byte, so they can describe at most 255 chapters.
BoxSpec chpl(const std::vector<NeroChapter>& chapters, uint8_t version) {
    Bytes body = {version, 0, 0, 0};
    if (version == 1) {
        body.push_back(0);  // reserved
        appendBe32(body, uint32_t(chapters.size()));
    } else {
        body.push_back(uint8_t(chapters.size()));
    }
    for (const NeroChapter& chapter : chapters) {
        appendBe64(body, chapter.start100ns);
        // The title length has one byte, so titles must stay within 255 bytes for a reader to find
        // the next entry.
        body.push_back(uint8_t(chapter.title.size()));
        appendString(body, chapter.title);
    }
    return leaf("chpl", body);
}

// The 16-bit length covers only the title. The encd box after it is 12 bytes, its own header
// included, and belongs to the sample size but not to that length.
Bytes qtChapterSample(std::string_view title) {
    Bytes sample;
    appendBe16(sample, uint16_t(title.size()));
    appendString(sample, title);
    appendBytes(sample, Bytes{0, 0, 0, 0x0C, 'e', 'n', 'c', 'd', 0, 0, 1, 0});
    return sample;
}

TrackSpec qtChapterTrack(uint32_t id, const std::vector<QtChapter>& chapters) {
    TrackSpec track;
    track.handler = "text";
    // With 1000 units per second the chapter lengths in milliseconds serve directly as sample
    // durations. Chapters of 1500 and 2500 ms add up to a track duration of 4000.
    track.timeScale = 1000;
    track.id = id;
    track.duration = 0;
    track.samplesPerChunk = 0;
    track.tkhdFlags = 0x0E;  // in movie and preview, not enabled
    for (const QtChapter& chapter : chapters) {
        track.samples.push_back(qtChapterSample(chapter.title));
        track.sampleDurations.push_back(chapter.durationMs);
        track.duration += chapter.durationMs;
    }
    // Without chapters the sample list is empty and trackSamples falls back on this count, so it
    // has to be 0 to keep generated samples out.
    track.sampleCount = uint32_t(chapters.size());
    return track;
}

// All ids go into one chap box, 4 bytes each.
BoxSpec trefChap(const std::vector<uint32_t>& trackIds) {
    Bytes ids;
    for (uint32_t id : trackIds) appendBe32(ids, id);
    return container("tref", {leaf("chap", ids)});
}

}  // namespace zel::test
