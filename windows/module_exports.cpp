/*
 * Binds the module's exports to typed function pointers and checks the loaded image's names and
 * headers. One export list, expanded by macros, produces both the name table and the binding code,
 * which keeps them in step. Failures are recorded in the checks, and a missing export leaves its
 * slot null.
 */
#include "module_exports.h"

#include <cstring>

namespace zel::win {

// A list longer than 13 would not compile, but a shorter one would leave null names at the end.
const ExportName kExportNames[13] = {
#define ZELMP4_EXPORT_NAME(name, bytes) {#name, bytes},
    ZELMP4_FOR_EACH_EXPORT(ZELMP4_EXPORT_NAME)
#undef ZELMP4_EXPORT_NAME
};

// For addchaptersToMp4Ex, a 4-byte pointer and an 8-byte integer make 12, giving
// "_addchaptersToMp4Ex@12".
std::string decoratedName(const ExportName& name) {
    return "_" + std::string(name.plain) + "@" + std::to_string(name.argumentBytes);
}

std::string exportedName(const ExportName& name) {
#ifdef _WIN64
    return name.plain;
#else
    return decoratedName(name);
#endif
}

namespace {

template <typename Function>
void bind(Function& slot, FARPROC address) {
    // The slot supplies the function type; the cast cannot check that the export really has that
    // signature.
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

// Finds the export by its exported name and checks that no other form of
// the name is exported.
FARPROC lookUp(HMODULE module, const ExportName& name, Checks& checks) {
    const std::string exported = exportedName(name);
    FARPROC found = GetProcAddress(module, exported.c_str());
    checks.expect(found != nullptr, "export " + exported + " is found");

    const std::string plain = name.plain;
    for (const std::string& other :
         {plain, plain + "@" + std::to_string(name.argumentBytes), "_" + plain, decoratedName(name)}) {
        // One of the four forms is the exported name itself, so three are checked for absence.
        if (other != exported) {
            checks.expect(GetProcAddress(module, other.c_str()) == nullptr,
                          "no export is named " + other + " (only " + exported + ")");
        }
    }
    return found;
}

}  // namespace

Api resolveApi(HMODULE module, Checks& checks) {
    Api api;
#define ZELMP4_BIND(name, bytes) bind(api.name, lookUp(module, {#name, bytes}, checks));
    ZELMP4_FOR_EACH_EXPORT(ZELMP4_BIND)
#undef ZELMP4_BIND
    return api;
}

void checkExportDirectory(HMODULE module, Checks& checks) {
    // A module handle is the base address of the mapped image, so the relative addresses in its
    // headers can be added to it directly.
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
#ifdef _WIN64
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const WORD machine = IMAGE_FILE_MACHINE_AMD64;
    const char* machineText = "the module is an x64 image";
#else
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const WORD machine = IMAGE_FILE_MACHINE_I386;
    const char* machineText = "the module is a 32-bit x86 image";
#endif
    // Signature and Machine lie at the same offsets in both header layouts, but the data
    // directories do not, so the machine must match before they are read.
    if (!checks.expect(nt->Signature == IMAGE_NT_SIGNATURE && nt->FileHeader.Machine == machine,
                       machineText)) {
        return;
    }
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!checks.expect(entry.VirtualAddress != 0, "the module has an export directory")) {
        return;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    // This count includes functions exported by ordinal alone, which the count of names below
    // would leave out.
    checks.expect(exports->NumberOfFunctions == 13, "the export directory holds 13 functions, found " +
                                                        std::to_string(exports->NumberOfFunctions));
    checks.expect(exports->NumberOfNames == 13,
                  "the export directory holds 13 names, found " + std::to_string(exports->NumberOfNames));
    // This name is stored inside the image, so renaming the file on disk does not change it.
    const char* moduleName = reinterpret_cast<const char*>(base + exports->Name);
    checks.expect(std::strcmp(moduleName, "ZelMp4Metadata.dll") == 0,
                  std::string("the export directory names the module ZelMp4Metadata.dll, not ") + moduleName);
}

}  // namespace zel::win
