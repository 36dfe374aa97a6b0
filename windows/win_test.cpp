// The Windows host's view of ZelMp4Metadata.dll: load it by path, find the
// thirteen exports by the names its export table carries (decorated
// __stdcall names on 32-bit Windows, plain names on x64), and do real work
// through them. The last line printed is "N passed, N failed"; the exit
// status is non-zero when any check failed.
//
// Usage: win_test.exe <folder\ZelMp4Metadata.dll> <work folder holding source.m4a>
#include <windows.h>

#include <cstdio>
#include <string>

#include "file_peek.h"
#include "module_exports.h"
#include "scenarios.h"

namespace zel::win {
namespace {

// Unloading runs none of the library's code: an editor that still exists
// at unload is neither closed nor written, and a reloaded module starts with
// empty slots.
void runUnloadScenario(HMODULE& module, const std::string& dllPath, const Api& api, const Workspace& work,
                       Checks& checks) {
    const std::string path = work.copyOfSource("unload.m4a");
    const auto before = readBytes(path);
    if (!checks.expect(!path.empty() && before.has_value(), "a copy for the unload is made")) {
        return;
    }
    checks.expect(api.createMp4MetadataEditor(path.c_str()) == 1 &&
                      api.addMetadataTagtoMp4("artist", "x") == 1 && api.saveMp4Metadata() == 1,
                  "an editor is left open with a saved tag");
    checks.expect(FreeLibrary(module) != 0, "the module unloads with the editor open");
    module = nullptr;
    checks.expect(readBytes(path) == before, "unloading writes nothing to the editor's file");

    module = LoadLibraryA(dllPath.c_str());
    if (!checks.expect(module != nullptr, "the module loads again")) {
        return;
    }
    Checks lookups;
    const Api reloaded = resolveApi(module, lookups);
    if (!checks.expect(reloaded.complete(), "the reloaded module has its exports")) {
        return;
    }
    const std::string other = work.copyOfSource("reload.m4a");
    checks.expect(reloaded.createMp4MetadataEditor(other.c_str()) == 1,
                  "the reloaded module creates an editor: its slot starts empty");
    checks.expect(reloaded.closeMp4MetadataEditor() == 1, "the reloaded module closes its editor");
}

int run(const std::string& dllPath, const std::string& folder) {
    Checks checks;
    checks.expect(dllPath.find_first_of("\\/") != std::string::npos,
                  "the module is loaded by a path with a folder");
    HMODULE module = LoadLibraryA(dllPath.c_str());
    if (checks.expect(module != nullptr, "LoadLibraryA loads " + dllPath)) {
        checkExportDirectory(module, checks);
        const Api api = resolveApi(module, checks);
        if (checks.expect(api.complete(), "every export resolves")) {
            Workspace work;
            work.folder = folder;
            work.source = work.file("source.m4a");
            work.cover = work.file("cover.png");
            work.missing = work.file("no such file.m4a");
            checks.expect(readBytes(work.source).has_value(), "the work folder holds source.m4a");

            runEditorStateScenario(api, work, checks);
            runTagScenario(api, work, checks);
            runCoverScenario(api, work, checks);
            runPathFormScenario(api, work, checks);
            runFaststartScenario(api, work, dllPath, checks);
            const auto chapters = runChapterScenario(api, work, checks);
#ifndef _WIN64
            // x64 has one calling convention, which the compiler keeps for
            // both sides; only 32-bit hosts may call in a way of their own.
            runStackDisciplineScenario(api, work, chapters, checks);
#else
            (void)chapters;
#endif
            runUnloadScenario(module, dllPath, api, work, checks);
        }
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    std::printf("%d passed, %d failed\n", checks.passed(), checks.failed());
    return checks.failed() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zel::win

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == zel::win::kEditWhenFree) {
        const HMODULE module = LoadLibraryA(argv[2]);
        zel::win::Checks lookups;
        const zel::win::Api api = module ? zel::win::resolveApi(module, lookups) : zel::win::Api{};
        return api.complete() ? zel::win::editWhenFree(api, argv[3]) : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: win_test.exe <folder\\ZelMp4Metadata.dll> <work folder>\n");
        return 2;
    }
    return zel::win::run(argv[1], argv[2]);
}
