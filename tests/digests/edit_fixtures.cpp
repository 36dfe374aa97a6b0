// Writes a fixed set of edited files for tests/scripts/edit_digests.sh: each
// input (the committed samples and builder-made layouts) edited once by every
// edit in the table, plus edits on top of edits, through the container calls.
//
//   edit_fixtures run DATA_DIR OUT_DIR   write OUT_DIR/INPUT__EDIT.{m4a,mp4}
//   edit_fixtures untime FILE...         zero the times of mvhd, tkhd, mdhd
//
// A new chapter track carries the time of the save; untime zeroes every such
// field so that two runs hash the same. An edit that fails leaves a file
// holding the word "failed" instead, so a change of outcome shows as well.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp4/container.h"
#include "support/mp4_builder.h"

namespace zel::test {
namespace {

// The name becomes the stem of the output files. Built inputs have no dot in theirs and get .m4a,
// while samples keep their own extension.
struct Input {
    std::string name;
    Bytes bytes;
};

// An edts box with a single elst entry. The segment duration counts in the movie's time scale, the
// media time in the track's own, so the two arguments are not in the same unit.
BoxSpec editList(uint32_t segmentDuration, int32_t mediaTime) {
    Bytes body;
    appendBe32(body, 0);  // version 0, flags
    appendBe32(body, 1);  // one entry
    appendBe32(body, segmentDuration);
    appendBe32(body, uint32_t(mediaTime));
    appendBe32(body, 0x00010000);  // rate 1.0
    return container("edts", {leaf("elst", body)});
}

FileSpec tagged(FileSpec spec) {
    // The artist's name is split in two literals because a hex escape takes every hex digit that
    // follows: the A of ART would join it. The n of nam is no hex digit, so that one can stay
    // whole.
    spec.items = {textItem("\xA9nam", "Digest Title"),
                  textItem("\xA9"
                           "ART",
                           "Digest Artist"),
                  trackItem(2, 9)};
    return spec;
}

// Each layout starts as a copy of the same tagged base, so outputs differ by layout and not by
// content. Names must be unique, since they become file names.
std::vector<Input> builtInputs() {
    std::vector<Input> inputs;
    auto add = [&](std::string name, const FileSpec& spec) { inputs.push_back({name, buildFile(spec)}); };
    FileSpec base = tagged(FileSpec{});
    add("moov_last", base);
    FileSpec first = base;
    first.moovFirst = true;
    add("moov_first_tight", first);
    // Continues from the spec above, so moovFirst is still set and the padding is the only
    // difference from moov_first_tight.
    first.freeAfterIlst = 4096;
    add("moov_first_padded", first);
    FileSpec fragmented = base;
    fragmented.fragmented = true;
    add("fragmented", fragmented);
    FileSpec init = base;
    init.fragmented = true;
    init.initSegment = true;
    add("init_segment", init);
    std::vector<QtChapter> qt = {{"One", 1000}, {"Two", 1000}, {"Three", 1000}};
    // Nero entries hold start times in units of 100 ns, the QuickTime ones durations in ms.
    // 10000000 is 1 s, so both lists put their chapters at 0, 1 and 2 s.
    std::vector<NeroChapter> nero = {{0, "One"}, {10000000, "Two"}, {20000000, "Three"}};
    FileSpec qtOnly = base;
    qtOnly.qtChapters = qt;
    add("chapters_qt", qtOnly);
    FileSpec neroOnly = base;
    neroOnly.neroChapters = nero;
    add("chapters_nero", neroOnly);
    FileSpec both = base;
    both.qtChapters = qt;
    both.neroChapters = nero;
    both.chapterSamplesInMediaMdat = true;
    add("chapters_both_interleaved", both);
    FileSpec covers = base;
    covers.moovFirst = true;
    covers.freeBetweenMoovAndMdat = 512;
    // One cover item with two images, appended to the tags from tagged(). The image bytes are
    // filler of one repeated value.
    covers.items.push_back(coverItem({{13, Bytes(300, 0xD8)}, {14, Bytes(120, 0x89)}}));
    add("covers", covers);
    FileSpec edited = base;
    TrackSpec video;
    video.handler = "vide";
    video.id = 1;
    video.timeScale = 12800;
    video.duration = 12800 * 3;
    // 2500 in a movie time scale of 1000 shows 2.5 s of the 3 s of media, starting 1024 / 12800 =
    // 80 ms in.
    video.extraTrakChildren = {editList(2500, 1024)};
    TrackSpec audio;
    audio.id = 2;
    audio.extraTrakChildren = {editList(2800, 1024)};
    edited.tracks = {video, audio};
    edited.brand = "isom";
    add("edit_list_av", edited);
    return inputs;
}

// The two chapters_ffmpeg files share a stem, and only the extension keeps their outputs apart.
std::vector<std::string> sampleNames() {
    return {"aac_faststart.m4a",   "aac_moov_end.m4a", "chapters_ffmpeg.m4a",
            "chapters_ffmpeg.mp4", "h264_aac.mp4",     "tagged_cover.m4a"};
}

using Edit = std::function<bool(MP4FileHandle)>;

// Fetches the tags, lets the callback change them in memory and stores them back. When the fetch
// fails neither the callback nor the store runs, but the allocated tags are still freed.
bool withTags(MP4FileHandle file, const std::function<void(const MP4Tags*)>& change) {
    const MP4Tags* tags = MP4TagsAlloc();
    bool ok = tags && MP4TagsFetch(tags, file);
    if (ok) {
        change(tags);
        ok = MP4TagsStore(tags, file);
    }
    if (tags)
        MP4TagsFree(tags);
    return ok;
}

// List entries are a duration in ms and a title, not a start time. Success means that some chapter
// form was written, so this helper does not suit a removal.
bool setChapters(MP4FileHandle file, std::vector<std::pair<uint64_t, const char*>> list,
                 MP4ChapterType type) {
    std::vector<MP4Chapter_t> chapters(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        chapters[i].duration = list[i].first;
        // Cuts a title that is too long for the fixed array and always ends it with a zero.
        std::snprintf(chapters[i].title, sizeof chapters[i].title, "%s", list[i].second);
    }
    return MP4SetChapters(file, chapters.data(), uint32_t(chapters.size()), type) != MP4ChapterTypeNone;
}

// Chapters start at 0, 700 and 1600 ms, and the last would run to 6600 ms, past the 3 s of the
// builder's default track, so the digests also cover how the end is handled.
const std::vector<std::pair<uint64_t, const char*>> kChapters = {
    {700, "Digest A"}, {900, "Digest B"}, {5000, "Digest C"}};

// The name serves twice: as part of the output file name and as the key by which kSequences refers
// to the edit.
struct NamedEdit {
    const char* name;
    Edit edit;
};

// The cover edit captures the JPEG by value because run() passes a temporary that is gone before
// the table is used.
std::vector<NamedEdit> edits(const Bytes& jpeg) {
    return {
        {"tag_small", [](MP4FileHandle f) { return withTags(f, [](auto t) { MP4TagsSetName(t, "New"); }); }},
        {"tag_grow",
         [](MP4FileHandle f) {
             // 70000 bytes is more than the 4096 of padding in moov_first_padded, so the grown
             // tags cannot fit there either. The string lives until withTags has stored them.
             std::string big(70000, 'g');
             return withTags(f, [&](auto t) { MP4TagsSetComments(t, big.c_str()); });
         }},
        {"tag_shrink",
         [](MP4FileHandle f) {
             return withTags(f, [](auto t) {
                 MP4TagsSetName(t, nullptr);
                 MP4TagsSetArtist(t, nullptr);
             });
         }},
        {"cover_add",
         [jpeg](MP4FileHandle f) {
             // art only points at these bytes, so the copy has to last until withTags returns.
             Bytes copy = jpeg;
             MP4TagArtwork art{copy.data(), uint32_t(copy.size()), MP4_ART_JPEG};
             return withTags(f, [&](auto t) { MP4TagsAddArtwork(t, &art); });
         }},
        {"cover_remove",
         [](MP4FileHandle f) {
             return withTags(f, [](auto t) {
                 // Removes the first image until none is left. Testing the call's result ends the
                 // loop if a removal fails, as the count would then never reach zero.
                 while (t->artworkCount > 0 && MP4TagsRemoveArtwork(t, 0)) {
                 }
             });
         }},
        {"items_remove_all",
         [](MP4FileHandle f) {
             MP4ItmfItemList* list = MP4ItmfGetItems(f);
             if (!list)
                 return false;
             bool ok = true;
             // The call stands before ok, so one failed removal does not keep the remaining items
             // from being tried. An empty list counts as success.
             for (uint32_t i = 0; i < list->size; ++i) ok = MP4ItmfRemoveItem(f, &list->elements[i]) && ok;
             MP4ItmfItemListFree(list);
             return ok;
         }},
        {"chapters_qt", [](MP4FileHandle f) { return setChapters(f, kChapters, MP4ChapterTypeQt); }},
        {"chapters_nero", [](MP4FileHandle f) { return setChapters(f, kChapters, MP4ChapterTypeNero); }},
        {"chapters_both", [](MP4FileHandle f) { return setChapters(f, kChapters, MP4ChapterTypeAny); }},
        {"chapters_one_long",
         [](MP4FileHandle f) {
             // A single chapter of 99 s, far longer than the built inputs.
             return setChapters(f, {{99000, "Long"}}, MP4ChapterTypeAny);
         }},
        {"chapters_remove",
         [](MP4FileHandle f) {
             // The result names the forms written, none for a removal: not a failure.
             MP4SetChapters(f, nullptr, 0, MP4ChapterTypeAny);
             return true;
         }},
    };
}

// Edits applied one after the other, each in an open and close of its own.
const std::vector<std::vector<const char*>> kSequences = {
    {"tag_small", "chapters_both"},
    {"chapters_both", "chapters_remove"},
    {"tag_grow", "tag_shrink"},
    {"cover_add", "chapters_qt", "cover_remove"},
};

// Opens, edits and closes the file, so the next step of a sequence starts from what this one left
// on disk.
bool applyEdit(const std::string& path, const Edit& edit) {
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (!file)
        return false;
    bool ok = edit(file);
    MP4Close(file, 0);
    return ok;
}

// Replaces the whole file, so whatever a failed edit left behind cannot influence the digest.
void markFailed(const std::string& path) {
    writeFile(path, bytesOf("failed\n"));
}

std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? ".m4a" : name.substr(dot);
}

// Without a dot rfind gives npos, and substr then returns the whole name: moov_last stays as it
// is.
std::string stemOf(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

// Zeroes creation and modification time of every mvhd, tkhd and mdhd inside
// moov (version 0: two u32 after version/flags; version 1: two u64).
void untimeBoxes(Bytes& bytes, size_t begin, size_t end, int depth) {
    size_t at = begin;
    // A box header needs 8 bytes. The deepest box of interest, mdhd in moov/trak/mdia, is met at
    // depth 3, so the limit only stops needless nesting.
    while (depth < 6 && at + 8 <= end) {
        uint64_t size = readBe32(&bytes[at]);
        size_t header = 8;
        // A size of 1 means that a 64-bit size follows the type, and 0 that the box runs to the
        // end of its parent.
        if (size == 1 && at + 16 <= end) {
            size = readBe64(&bytes[at + 8]);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // A size below the header could leave the loop standing still. Comparing with the bytes
        // left, rather than adding to at, avoids overflow with a huge 64-bit size.
        if (size < header || size > end - at)
            return;
        std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        size_t body = at + header;
        if (type == "moov" || type == "trak" || type == "mdia") {
            untimeBoxes(bytes, body, at + size, depth + 1);
        } else if ((type == "mvhd" || type == "tkhd" || type == "mdhd") && size >= header + 4) {
            // The first body byte is the version. For a version 0 box at offset 100 with an 8-byte
            // header, the body starts at 108 and bytes 112 to 119 are zeroed.
            size_t fields = bytes[body] == 1 ? 16 : 8;
            if (body + 4 + fields <= at + size)
                std::memset(&bytes[body + 4], 0, fields);
        }
        at += size;
    }
}

int untime(int count, char** paths) {
    for (int i = 0; i < count; ++i) {
        Bytes bytes = readFile(paths[i]);
        untimeBoxes(bytes, 0, bytes.size(), 0);
        writeFile(paths[i], bytes);
    }
    return 0;
}

int run(const std::string& dataDir, const std::string& outDir) {
    std::vector<Input> inputs = builtInputs();
    for (const std::string& name : sampleNames()) {
        Bytes bytes = readFile(dataDir + "/" + name);
        // All samples are loaded before any output is written, so an unreadable one ends the run
        // without a partial set.
        if (bytes.empty()) {
            std::fprintf(stderr, "edit_fixtures: cannot read %s/%s\n", dataDir.c_str(), name.c_str());
            return 1;
        }
        inputs.push_back({name, bytes});
    }
    std::vector<NamedEdit> table = edits(readFile(dataDir + "/cover.jpg"));
    // Returns a reference into table, which must not change from here on. The abort is reached
    // only by a name in kSequences that the table lacks.
    auto find = [&](const std::string& name) -> const Edit& {
        for (const NamedEdit& e : table)
            if (name == e.name)
                return e.edit;
        std::abort();
    };
    int written = 0;
    for (const Input& input : inputs) {
        std::string ext = input.name.find('.') == std::string::npos ? ".m4a" : extensionOf(input.name);
        std::string stem = stemOf(input.name);
        std::vector<std::pair<std::string, std::vector<const char*>>> plans;
        // Each single edit becomes a plan of one step, so the loop below treats it like a
        // sequence. Sequence names join their steps with a plus, as in tag_small+chapters_both.
        for (const NamedEdit& e : table) plans.push_back({e.name, {e.name}});
        for (const auto& sequence : kSequences) {
            std::string name;
            for (const char* step : sequence) name += (name.empty() ? "" : "+") + std::string(step);
            plans.push_back({name, sequence});
        }
        for (const auto& [name, steps] : plans) {
            std::string path = outDir + "/" + stem + "__" + name + ext;
            // Every plan starts from the untouched input, so the order of the plans does not
            // matter.
            writeFile(path, input.bytes);
            bool ok = true;
            // After a failed step the later ones are skipped, and the file is marked as failed
            // once.
            for (const char* step : steps) ok = ok && applyEdit(path, find(step));
            if (!ok)
                markFailed(path);
            // Counts failed plans too, but not the plain input copies: 16 inputs with 11 edits and
            // 4 sequences give 240.
            ++written;
        }
        // The input itself, so the tool's edits in the script have a copy to work on.
        writeFile(outDir + "/" + stem + "__input" + ext, input.bytes);
    }
    std::fprintf(stderr, "edit_fixtures: %d edited files\n", written);
    return 0;
}

}  // namespace
}  // namespace zel::test

// Exits with 2 for wrong arguments and 1 for an unreadable sample. untime without files does
// nothing and succeeds.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "run") == 0)
        return zel::test::run(argv[2], argv[3]);
    if (argc >= 2 && std::strcmp(argv[1], "untime") == 0)
        return zel::test::untime(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: edit_fixtures run DATA_DIR OUT_DIR | untime FILE...\n");
    return 2;
}
