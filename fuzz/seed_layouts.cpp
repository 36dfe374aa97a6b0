// Writes the builder-made seed files of the fuzz corpora: one small file for
// each layout met in real files, so that mutations start from every shape
// the parser and the save know. Built and run by fuzz/make-seed-corpus.sh.
// Usage: seed_layouts OUTPUT_DIR
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/mp4_builder.h"

namespace {

using namespace zel::test;

// Turns a list of named file descriptions into one MP4 per description: layouts() collects the
// pairs, and main builds each and writes it under its name. Each layout starts from a fresh
// base(), a single audio track with a few tags, so settings made for one never leak into the next.
// Names become file names and therefore have to differ, or two layouts would share one path.
TrackSpec smallTrack(std::string handler, uint32_t id) {
    TrackSpec track;
    // Must precede the move in the next statement, which may leave handler empty. The comparison
    // is case-sensitive, so "VIDE" and "text" get 600 like "vide".
    track.timeScale = handler == "soun" ? 44100 : 600;
    track.handler = std::move(handler);
    track.id = id;
    // Two seconds in the track's own scale: 88200 for "soun", 1200 for the others.
    track.duration = track.timeScale * 2;
    track.sampleCount = 6;
    track.sampleSize = 24;
    track.samplesPerChunk = 2;
    return track;
}

std::vector<BoxSpec> someItems() {
    return {textItem("\xA9nam", "Seed title"),
            textItem("\xA9"
                     "ART",
                     "Seed artist"),
            trackItem(2, 9),
            diskItem(1, 1),
            dataItem("tmpo", 21, {0x00, 0x78}),
            dataItem("gnre", 0, {0x00, 0x12}),
            dataItem("cpil", 21, {0x01})};
}

// Only opening and closing JPEG markers around a JFIF tag: enough for detection by first bytes,
// with no picture inside.
Bytes tinyJpeg() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
}

FileSpec base() {
    FileSpec spec;
    spec.tracks = {smallTrack("soun", 1)};
    spec.items = someItems();
    return spec;
}

std::vector<std::pair<std::string, FileSpec>> layouts() {
    std::vector<std::pair<std::string, FileSpec>> all;
    // Takes the spec by value, so passing the shared variable stores a copy and the variable can
    // be reassigned afterwards.
    auto add = [&](std::string name, FileSpec spec) { all.emplace_back(std::move(name), std::move(spec)); };

    add("audio-moov-last", base());
    FileSpec spec = base();
    spec.moovFirst = true;
    spec.items.push_back(coverItem({{13, tinyJpeg()}, {14, bytesOf("\x89PNG\r\n\x1a\n")}}, "cover"));
    spec.items.push_back(freeformItem("com.apple.iTunes", "iTunNORM", "0000"));
    spec.items.push_back(multiDataItem("\xA9gen", {{1, bytesOf("Rock")}, {1, bytesOf("Pop")}}));
    spec.items.push_back(
        emptyItem("\xA9"
                  "cmt"));
    spec.items.push_back(dataItem("\xA9wrt", 2, {0xFE, 0xFF, 0x00, 'A'}));
    add("audio-moov-first-cover-freeform", spec);

    spec = base();
    spec.largeHeaders = true;
    spec.co64 = true;
    add("large-headers-co64", spec);

    spec = base();
    spec.fullMeta = false;
    spec.extraMoovChildren = {androidMeta({{"com.android.version", "13"}})};
    add("quicktime-meta-android-keys", spec);

    spec = base();
    spec.moovFirst = true;
    spec.freeBeforeIlst = 16;
    spec.freeAfterIlst = 512;
    spec.freeBetweenMoovAndMdat = 64;
    spec.freeAtEnd = 32;
    spec.extraUdtaChildren = {leaf("Xtra", bytesOf("\x00\x00\x00\x00")), leaf("name", bytesOf("seed"))};
    add("free-padding-everywhere", spec);

    spec = base();
    // base() fills in items, so they have to go before a layout can ask for an empty udta.
    spec.items.clear();
    spec.emptyUdta = true;
    add("empty-udta", spec);
    spec = base();
    spec.items.clear();
    spec.noUdta = true;
    spec.moovFirst = true;
    add("no-udta", spec);

    spec = base();
    spec.tracks = {smallTrack("vide", 1), smallTrack("soun", 2)};
    spec.qtChapters = {{"One", 1000}, {"", 0}, {"Three \xC3\xA9", 1000}};
    // Nero entries carry starts in 100 ns units, whereas the list above carries durations in
    // milliseconds. Durations 1000, 0 and 1000 give starts 0, 1000 and 1000 ms, which are 0,
    // 10000000 and 10000000 here, so both lists describe the same chapters.
    spec.neroChapters = {{0, "One"}, {10000000, ""}, {10000000, "Three"}};
    add("video-audio-both-chapter-kinds", spec);

    spec = base();
    spec.tracks = {smallTrack("soun", 1), smallTrack("vide", 2)};
    spec.moovFirst = true;
    spec.qtChapters = {{"A", 500}, {"B", 1500}};
    // These are the IDs given to the two tracks above, and have to match them.
    spec.chapterReferrers = {1, 2};
    spec.chapterSamplesInMediaMdat = true;
    spec.neroChapters = {{0, "A"}, {5000000, "B"}};
    add("chapters-in-media-mdat-two-referrers", spec);

    spec = base();
    spec.tracks = {smallTrack("VIDE", 1), smallTrack("text", 2), smallTrack("soun", 3)};
    spec.mdatCount = 2;
    // Indexes count from 0, so 1 is the second of the two mdat boxes requested above; the other
    // tracks keep their default.
    spec.tracks[2].mdatIndex = 1;
    spec.emptyMdat = true;
    spec.lastMdatSizeZero = true;
    add("several-mdat-last-size-zero", spec);

    spec = base();
    spec.fragmented = true;
    spec.moovFirst = true;
    add("fragmented", spec);

    spec = base();
    spec.moovFirst = true;
    spec.truncateAfterMoov = true;
    spec.truncateBytes = 0;
    add("truncated-after-moov", spec);

    spec = base();
    spec.extraTopLevel = {leaf("uuid", Bytes(20, 0x11))};
    spec.neroChapters = {{0, "Only Nero"}, {5000000, "Second"}};
    add("uuid-and-nero-only", spec);

    // Payloads big enough that a read-only open leaves them in the file: a
    // 17 KB cover, the audio track's sample sizes, the chapter track's durations.
    spec = base();
    spec.items.push_back(coverItem({{14, Bytes(17 * 1024, 0x42)}, {13, tinyJpeg()}}));
    spec.tracks[0].samples.clear();
    // Sizes alternate between 1 and 2 bytes, so no single common size can describe them: the size
    // table needs 4200 entries of 4 bytes, 16800 in all, for only 6300 bytes of samples.
    for (uint32_t i = 0; i < 4200; ++i) spec.tracks[0].samples.push_back(Bytes(1 + i % 2, 0x5A));
    // Durations cycle through 1, 2 and 3, so neighbours always differ and run-length coding cannot
    // merge them: 2100 entries of 8 bytes make 16800 bytes. Every fifth title is "Ch", the rest
    // are empty.
    for (uint32_t i = 0; i < 2100; ++i) spec.qtChapters.push_back({i % 5 == 0 ? "Ch" : "", 1 + i % 3});
    add("payloads-left-on-disk", spec);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_layouts OUTPUT_DIR\n");
        return 2;
    }
    for (const auto& [name, spec] : layouts()) {
        writeFile(std::string(argv[1]) + "/" + name + ".mp4", buildFile(spec));
    }
    return 0;
}
