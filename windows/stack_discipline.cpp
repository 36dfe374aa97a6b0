#include <cinttypes>
#include <cstdio>
#include <string>

#include "file_peek.h"
#include "scenarios.h"
#include "stack_probe.h"

namespace zel::win {

namespace {

enum class ResultKind { Boolean, Int32, Int64, Pointer };

enum ExportIndex {
    kCreateEditor,
    kAddTag,
    kAddCover,
    kAddChapter,
    kAddChapterEx,
    kSave,
    kCloseEditor,
    kCreateReader,
    kParse,
    kCount,
    kStartAt,
    kTitleAt,
    kCloseReader,
};

struct ProbeCase {
    ExportIndex index;
    const void* function;
    std::vector<uint32_t> args;  // 32-bit words, first argument first
    ResultKind kind;
    uint64_t expected;
    int calls;
};

uint32_t word(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename Function>
const void* address(Function function) {
    return reinterpret_cast<const void*>(function);
}

uint64_t resultOf(const CallRecord& record, ResultKind kind) {
    switch (kind) {
        case ResultKind::Boolean:
            // Only the low byte carries a one-byte result.
            return record.eax & 0xFFu;
        case ResultKind::Int64:
            return record.eax | (uint64_t{record.edx} << 32);
        case ResultKind::Int32:
        case ResultKind::Pointer:
            break;
    }
    return record.eax;
}

// Calls the export probe.calls times, cycling through the four stack
// alignments, and reports one check each for the stack, the registers and the
// result.
void probe(const ProbeCase& probeCase, const char* state, Checks& checks) {
    const ExportName& name = kExportNames[probeCase.index];
    const std::string label = decoratedName(name) + " (" + state + ", " + std::to_string(probeCase.calls) +
                              " call" + (probeCase.calls == 1 ? "" : "s") + ")";
    if (!checks.expect(probeCase.args.size() * 4 == name.argumentBytes, label + ": argument words match")) {
        return;
    }
    int32_t bytesLeft = 0;
    bool registersKept = true;
    bool resultsAsExpected = true;
    uint64_t unexpected = 0;
    for (int call = 0; call < probeCase.calls; ++call) {
        const CallRecord record = callMeasured(probeCase.function, probeCase.args.data(),
                                               static_cast<uint32_t>(probeCase.args.size()),
                                               static_cast<uint32_t>(call % 4) * 4);
        if (record.bytesLeftOnStack != 0) {
            bytesLeft = record.bytesLeftOnStack;
        }
        registersKept = registersKept && record.calleeSavedRegistersKept;
        const uint64_t result = resultOf(record, probeCase.kind);
        if (result != probeCase.expected) {
            resultsAsExpected = false;
            unexpected = result;
        }
    }
    checks.expect(bytesLeft == 0, label + " removes exactly its " + std::to_string(name.argumentBytes) +
                                      " argument bytes; it left " + std::to_string(bytesLeft));
    checks.expect(registersKept, label + " keeps ebx, esi and edi");
    char results[96];
    std::snprintf(results, sizeof results, " returns 0x%" PRIx64 ", once 0x%" PRIx64, probeCase.expected,
                  unexpected);
    checks.expect(resultsAsExpected, label + (resultsAsExpected ? " returns as expected" : results));
}

void probeWithoutObjects(const Api& api, const Workspace& work, Checks& checks) {
    const std::string title = "t";
    const std::string time = "0:00:01.000";
    const std::string key = "artist";
    const int calls = 256;
    const ProbeCase cases[] = {
        {kCreateEditor, address(api.createMp4MetadataEditor), {word(work.missing.c_str())}, ResultKind::Boolean, 0, calls},
        {kAddTag, address(api.addMetadataTagtoMp4), {word(key.c_str()), word(title.c_str())}, ResultKind::Boolean, 0, calls},
        {kAddCover, address(api.addArtCoverToMp4), {word(work.cover.c_str())}, ResultKind::Boolean, 0, calls},
        {kAddChapter, address(api.addchaptersToMp4), {word(title.c_str()), word(time.c_str())}, ResultKind::Boolean, 0, calls},
        {kAddChapterEx, address(api.addchaptersToMp4Ex), {word(title.c_str()), 1000, 1}, ResultKind::Boolean, 0, calls},
        {kSave, address(api.saveMp4Metadata), {}, ResultKind::Boolean, 0, calls},
        {kCloseEditor, address(api.closeMp4MetadataEditor), {}, ResultKind::Boolean, 0, calls},
        {kParse, address(api.parseChapter), {word(work.source.c_str())}, ResultKind::Int32, uint32_t(-3), calls},
        {kCount, address(api.mp4ChapterCount), {}, ResultKind::Int32, 0, calls},
        {kStartAt, address(api.chapterDurationAtIndex), {0}, ResultKind::Int64, 0, calls},
        {kTitleAt, address(api.chapterTitleAtIndex), {0}, ResultKind::Pointer, 0, calls},
        {kCloseReader, address(api.closeMp4ChapterGetter), {}, ResultKind::Boolean, 1, calls},
    };
    for (const ProbeCase& probeCase : cases) {
        probe(probeCase, "no editor or reader", checks);
    }
}

void probeLiveEditor(const Api& api, const Workspace& work, Checks& checks) {
    const std::string path = work.copyOfSource("probe.m4a");
    if (!checks.expect(!path.empty(), "a copy for the probed editor is made")) {
        return;
    }
    const std::string key = "artist";
    const std::string artist = "Probe";
    const std::string title = "P";
    const std::string time = "0:00:00.000";
    const int calls = 32;
    // The 64-bit start 0xFFFFFFFF00000000 keeps its low 32 bits: 0 ms.
    const ProbeCase cases[] = {
        {kCreateEditor, address(api.createMp4MetadataEditor), {word(path.c_str())}, ResultKind::Boolean, 1, 1},
        {kCreateEditor, address(api.createMp4MetadataEditor), {word(path.c_str())}, ResultKind::Boolean, 0, calls},
        {kAddTag, address(api.addMetadataTagtoMp4), {word(key.c_str()), word(artist.c_str())}, ResultKind::Boolean, 1, calls},
        {kAddChapter, address(api.addchaptersToMp4), {word(title.c_str()), word(time.c_str())}, ResultKind::Boolean, 1, calls},
        {kAddChapterEx, address(api.addchaptersToMp4Ex), {word(title.c_str()), 0, 0xFFFFFFFFu}, ResultKind::Boolean, 1, calls},
        {kAddCover, address(api.addArtCoverToMp4), {word(work.cover.c_str())}, ResultKind::Boolean, 1, calls},
        {kSave, address(api.saveMp4Metadata), {}, ResultKind::Boolean, 1, calls},
        {kCloseEditor, address(api.closeMp4MetadataEditor), {}, ResultKind::Boolean, 1, 1},
        {kCloseEditor, address(api.closeMp4MetadataEditor), {}, ResultKind::Boolean, 0, calls},
    };
    for (const ProbeCase& probeCase : cases) {
        probe(probeCase, "live editor", checks);
    }
    const auto read = readTags(path);
    checks.expect(read && read->artist == artist && read->artwork.size() == 1,
                  "the probed calls tagged probe.m4a with the artist and one cover");
}

void probeLiveReader(const Api& api, const Workspace& work, const std::vector<WrittenChapter>& chapters,
                     Checks& checks) {
    const std::string path = work.file("chapters.m4a");
    const int calls = 64;
    const ProbeCase first[] = {
        {kCreateReader, address(api.createMp4ChapterGetter), {}, ResultKind::Boolean, 1, 1},
        {kCreateReader, address(api.createMp4ChapterGetter), {}, ResultKind::Boolean, 0, calls},
        {kParse, address(api.parseChapter), {word(path.c_str())}, ResultKind::Int32, 0, calls},
        {kCount, address(api.mp4ChapterCount), {}, ResultKind::Int32, chapters.size(), calls},
        {kStartAt, address(api.chapterDurationAtIndex), {2}, ResultKind::Int64, chapters[2].startMs, calls},
    };
    for (const ProbeCase& probeCase : first) {
        probe(probeCase, "live reader", checks);
    }
    // The title's address stays the same until the next parseChapter.
    const char* title = api.chapterTitleAtIndex(1);
    checks.expect(title != nullptr && chapters[1].title == title, "chapter 1 has its title");
    const ProbeCase second[] = {
        {kTitleAt, address(api.chapterTitleAtIndex), {1}, ResultKind::Pointer, word(title), calls},
        {kCloseReader, address(api.closeMp4ChapterGetter), {}, ResultKind::Boolean, 1, 1},
        {kCloseReader, address(api.closeMp4ChapterGetter), {}, ResultKind::Boolean, 1, calls},
    };
    for (const ProbeCase& probeCase : second) {
        probe(probeCase, "live reader", checks);
    }
}

}  // namespace

void runStackDisciplineScenario(const Api& api, const Workspace& work, const std::vector<WrittenChapter>& chapters,
                                Checks& checks) {
    probeWithoutObjects(api, work, checks);
    probeLiveEditor(api, work, checks);
    if (checks.expect(chapters.size() == 3, "the chapter scenario left three chapters to read")) {
        probeLiveReader(api, work, chapters, checks);
    }
}

}  // namespace zel::win
