#include "module_exports.h"

#include <cstring>

namespace zel::win {

const ExportName kExportNames[13] = {
    {"createMp4MetadataEditor", 4}, {"addMetadataTagtoMp4", 8},    {"addArtCoverToMp4", 4},
    {"addchaptersToMp4", 8},        {"addchaptersToMp4Ex", 12},    {"saveMp4Metadata", 0},
    {"closeMp4MetadataEditor", 0},  {"createMp4ChapterGetter", 0}, {"parseChapter", 4},
    {"mp4ChapterCount", 0},         {"chapterDurationAtIndex", 4}, {"chapterTitleAtIndex", 4},
    {"closeMp4ChapterGetter", 0},
};

std::string decoratedName(const ExportName& name) {
    return "_" + std::string(name.plain) + "@" + std::to_string(name.argumentBytes);
}

bool Api::complete() const {
    return createMp4MetadataEditor && addMetadataTagtoMp4 && addArtCoverToMp4 && addchaptersToMp4 &&
           addchaptersToMp4Ex && saveMp4Metadata && closeMp4MetadataEditor && createMp4ChapterGetter &&
           parseChapter && mp4ChapterCount && chapterDurationAtIndex && chapterTitleAtIndex &&
           closeMp4ChapterGetter;
}

namespace {

template <typename Function>
void bind(Function& slot, FARPROC address) {
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace

Api resolveApi(HMODULE module, Checks& checks) {
    FARPROC found[13] = {};
    for (int i = 0; i < 13; ++i) {
        const ExportName& name = kExportNames[i];
        const std::string decorated = decoratedName(name);
        found[i] = GetProcAddress(module, decorated.c_str());
        checks.expect(found[i] != nullptr, "export " + decorated + " is found");

        const std::string plain = name.plain;
        for (const std::string& other :
             {plain, plain + "@" + std::to_string(name.argumentBytes), "_" + plain}) {
            checks.expect(GetProcAddress(module, other.c_str()) == nullptr,
                          "no export is named " + other + " (only " + decorated + ")");
        }
    }
    Api api;
    bind(api.createMp4MetadataEditor, found[0]);
    bind(api.addMetadataTagtoMp4, found[1]);
    bind(api.addArtCoverToMp4, found[2]);
    bind(api.addchaptersToMp4, found[3]);
    bind(api.addchaptersToMp4Ex, found[4]);
    bind(api.saveMp4Metadata, found[5]);
    bind(api.closeMp4MetadataEditor, found[6]);
    bind(api.createMp4ChapterGetter, found[7]);
    bind(api.parseChapter, found[8]);
    bind(api.mp4ChapterCount, found[9]);
    bind(api.chapterDurationAtIndex, found[10]);
    bind(api.chapterTitleAtIndex, found[11]);
    bind(api.closeMp4ChapterGetter, found[12]);
    return api;
}

void checkExportDirectory(HMODULE module, Checks& checks) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if (!checks.expect(
            nt->Signature == IMAGE_NT_SIGNATURE && nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386,
            "the module is a 32-bit x86 image")) {
        return;
    }
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!checks.expect(entry.VirtualAddress != 0, "the module has an export directory")) {
        return;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    checks.expect(exports->NumberOfFunctions == 13, "the export directory holds 13 functions, found " +
                                                        std::to_string(exports->NumberOfFunctions));
    checks.expect(exports->NumberOfNames == 13,
                  "the export directory holds 13 names, found " + std::to_string(exports->NumberOfNames));
    const char* moduleName = reinterpret_cast<const char*>(base + exports->Name);
    checks.expect(std::strcmp(moduleName, "ZelMp4Metadata.dll") == 0,
                  std::string("the export directory names the module ZelMp4Metadata.dll, not ") + moduleName);
}

}  // namespace zel::win
