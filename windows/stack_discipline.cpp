/*
 * Calls the module's exports with raw 32-bit argument words and checks that they clean the stack,
 * keep the saved registers and return the expected value. A table of addresses and lists of
 * expected calls feed one probing routine, which calls through callMeasured. The exports share one
 * editor and one reader inside the module, so the order matters: first with neither open, then
 * with a live editor, which is closed again, then with a live reader on the chapters written
 * earlier.
 */
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "file_peek.h"
#include "scenarios.h"
#include "stack_probe.h"

namespace zel::win {

namespace {

enum class ResultKind { Boolean, Int32, Int64, Pointer };

// One value picks both the name in kExportNames and the address in functionsOf, so all three must
// keep the same order. A swap would call one export with another's arguments.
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

// The expected value is compared with a zero-extended register, so a 32-bit -3 is written as
// uint32_t(-3), 0xFFFFFFFD, and not as a 64-bit -3. Pointer arguments are bare addresses, so the
// strings behind them must outlive the probe.
struct ProbeCase {
    ExportIndex index;
    ResultKind kind;
    uint64_t expected;
    std::vector<uint32_t> args;  // 32-bit words, first argument first
};

using FunctionTable = std::array<const void*, 13>;

template <typename Function>
const void* address(Function function) {
    return reinterpret_cast<const void*>(function);
}

// The exports' addresses, in the order of kExportNames.
FunctionTable functionsOf(const Api& api) {
    return {address(api.createMp4MetadataEditor),
            address(api.addMetadataTagtoMp4),
            address(api.addArtCoverToMp4),
            address(api.addchaptersToMp4),
            address(api.addchaptersToMp4Ex),
            address(api.saveMp4Metadata),
            address(api.closeMp4MetadataEditor),
            address(api.createMp4ChapterGetter),
            address(api.parseChapter),
            address(api.mp4ChapterCount),
            address(api.chapterDurationAtIndex),
            address(api.chapterTitleAtIndex),
            address(api.closeMp4ChapterGetter)};
}

// Loses nothing because the probe builds only for 32-bit x86, where a pointer fills exactly one
// argument word.
uint32_t word(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

uint64_t resultOf(const CallRecord& record, ResultKind kind) {
    switch (kind) {
        case ResultKind::Boolean:
            // Only the low byte carries a one-byte result.
            return record.eax & 0xFFu;
        case ResultKind::Int64:
            // A 64-bit result comes back with its high half in edx. It is widened before the
            // shift, since shifting a 32-bit value by 32 is undefined.
            return record.eax | (uint64_t{record.edx} << 32);
        case ResultKind::Int32:
        case ResultKind::Pointer:
            break;
    }
    return record.eax;
}

// Calls the export the given number of times, cycling through the four stack
// alignments, and reports one check each for the stack, the registers and the
// result.
void probe(const FunctionTable& functions, const ProbeCase& probeCase, int calls, const char* state,
           Checks& checks) {
    const ExportName& name = kExportNames[probeCase.index];
    const std::string label = decoratedName(name) + " (" + state + ", " + std::to_string(calls) + " call" +
                              (calls == 1 ? "" : "s") + ")";
    // A __stdcall callee removes a fixed number of bytes, so a wrong word count would spoil the
    // stack measurement. Three words must match 12 argument bytes, or no call is made.
    if (!checks.expect(probeCase.args.size() * 4 == name.argumentBytes, label + ": argument words match")) {
        return;
    }
    int32_t bytesLeft = 0;
    bool registersKept = true;
    bool resultsAsExpected = true;
    uint64_t unexpected = 0;
    for (int call = 0; call < calls; ++call) {
        // The last argument runs through 0, 4, 8 and 12 bytes of misalignment; a single call tests
        // only 0.
        const CallRecord record =
            callMeasured(functions[probeCase.index], probeCase.args.data(),
                         static_cast<uint32_t>(probeCase.args.size()), static_cast<uint32_t>(call % 4) * 4);
        // Keeps the last nonzero difference, so a later correct call can't hide an earlier bad
        // one. Positive means the callee removed too little, negative too much.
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

// Needs a module with no editor or reader open, and leaves it so: opening the missing file fails,
// and creating a reader is left out because it would succeed and change the later results.
void probeWithoutObjects(const FunctionTable& functions, const Workspace& work, Checks& checks) {
    const std::string title = "t";
    const std::string time = "0:00:01.000";
    const std::string key = "artist";
    // A 64-bit start takes two words, low half first: 1000, 1 stands for 0x1000003E8. Parsing
    // gives -3 without a reader, while closing the absent reader still gives 1.
    const ProbeCase cases[] = {
        {kCreateEditor, ResultKind::Boolean, 0, {word(work.missing.c_str())}},
        {kAddTag, ResultKind::Boolean, 0, {word(key.c_str()), word(title.c_str())}},
        {kAddCover, ResultKind::Boolean, 0, {word(work.cover.c_str())}},
        {kAddChapter, ResultKind::Boolean, 0, {word(title.c_str()), word(time.c_str())}},
        {kAddChapterEx, ResultKind::Boolean, 0, {word(title.c_str()), 1000, 1}},
        {kSave, ResultKind::Boolean, 0, {}},
        {kCloseEditor, ResultKind::Boolean, 0, {}},
        {kParse, ResultKind::Int32, uint32_t(-3), {word(work.source.c_str())}},
        {kCount, ResultKind::Int32, 0, {}},
        {kStartAt, ResultKind::Int64, 0, {0}},
        {kTitleAt, ResultKind::Pointer, 0, {0}},
        {kCloseReader, ResultKind::Boolean, 1, {}},
    };
    for (const ProbeCase& probeCase : cases) {
        probe(functions, probeCase, 256, "no editor or reader", checks);
    }
}

// Creating and closing the editor succeed once, so those two are probed with a single call and
// then repeated with 0 expected. The calls between them need the editor to stay open, and closing
// comes before the file is read back.
void probeLiveEditor(const FunctionTable& functions, const Workspace& work, Checks& checks) {
    const std::string path = work.copyOfSource("probe.m4a");
    if (!checks.expect(!path.empty(), "a copy for the probed editor is made")) {
        return;
    }
    const std::string key = "artist";
    const std::string artist = "Probe";
    const std::string title = "P";
    const std::string time = "0:00:00.000";
    const int calls = 32;
    const char* state = "live editor";
    probe(functions, {kCreateEditor, ResultKind::Boolean, 1, {word(path.c_str())}}, 1, state, checks);
    // The 64-bit start 0xFFFFFFFF00000000 keeps its low 32 bits: 0 ms.
    const ProbeCase cases[] = {
        {kCreateEditor, ResultKind::Boolean, 0, {word(path.c_str())}},
        {kAddTag, ResultKind::Boolean, 1, {word(key.c_str()), word(artist.c_str())}},
        {kAddChapter, ResultKind::Boolean, 1, {word(title.c_str()), word(time.c_str())}},
        {kAddChapterEx, ResultKind::Boolean, 1, {word(title.c_str()), 0, 0xFFFFFFFFu}},
        {kAddCover, ResultKind::Boolean, 1, {word(work.cover.c_str())}},
        {kSave, ResultKind::Boolean, 1, {}},
    };
    for (const ProbeCase& probeCase : cases) {
        probe(functions, probeCase, calls, state, checks);
    }
    probe(functions, {kCloseEditor, ResultKind::Boolean, 1, {}}, 1, state, checks);
    probe(functions, {kCloseEditor, ResultKind::Boolean, 0, {}}, calls, state, checks);

    const auto read = readTags(path);
    // The cover was added 32 times and saved 32 times, yet exactly one must be in the file.
    checks.expect(read && read->artist == artist && read->artwork.size() == 1,
                  "the probed calls tagged probe.m4a with the artist and one cover");
}

// Reads chapters[2], so the caller must first make sure that three chapters exist. The file is the
// one the chapter scenario left in the work folder.
void probeLiveReader(const Api& api, const FunctionTable& functions, const Workspace& work,
                     const std::vector<WrittenChapter>& chapters, Checks& checks) {
    const std::string path = work.file("chapters.m4a");
    const int calls = 64;
    const char* state = "live reader";
    probe(functions, {kCreateReader, ResultKind::Boolean, 1, {}}, 1, state, checks);
    // Order matters: the reader must be open and the file parsed before the count and the start of
    // chapter 2 can match. A second create gives 0 while a reader is live.
    const ProbeCase cases[] = {
        {kCreateReader, ResultKind::Boolean, 0, {}},
        {kParse, ResultKind::Int32, 0, {word(path.c_str())}},
        {kCount, ResultKind::Int32, chapters.size(), {}},
        {kStartAt, ResultKind::Int64, chapters[2].startMs, {2}},
    };
    for (const ProbeCase& probeCase : cases) {
        probe(functions, probeCase, calls, state, checks);
    }
    // The title's address stays the same until the next parseChapter.
    const char* title = api.chapterTitleAtIndex(1);
    checks.expect(title != nullptr && chapters[1].title == title, "chapter 1 has its title");
    // The address from the direct call is the expected result, so all 64 probed calls must return
    // that same pointer, not just equal text.
    probe(functions, {kTitleAt, ResultKind::Pointer, word(title), {1}}, calls, state, checks);
    // Only the first call closes a live reader; the other 63 find none and must still return 1,
    // unlike closing the editor.
    probe(functions, {kCloseReader, ResultKind::Boolean, 1, {}}, calls, state, checks);
}

}  // namespace

void runStackDisciplineScenario(const Api& api, const Workspace& work,
                                const std::vector<WrittenChapter>& chapters, Checks& checks) {
    const FunctionTable functions = functionsOf(api);
    probeWithoutObjects(functions, work, checks);
    probeLiveEditor(functions, work, checks);
    // Guards the fixed indexes 1 and 2 used by the reader probe; with another count that probe is
    // skipped and the check fails.
    if (checks.expect(chapters.size() == 3, "the chapter scenario left three chapters to read")) {
        probeLiveReader(api, functions, work, chapters, checks);
    }
}

}  // namespace zel::win
