// Loading ZelMp4Metadata.dll as a host does: by path, then each export by the
// name its export table carries (32-bit: the decorated __stdcall name; x64:
// the plain name).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "support/export_list.h"
#include "win_check.h"

namespace zel::win {

struct ExportName {
    const char* plain;
    uint32_t argumentBytes;  // 4 per pointer or int32, 8 per int64
};

// The thirteen exports, in the order of the public header.
extern const ExportName kExportNames[13];

// "_name@N", the __stdcall form of a name.
std::string decoratedName(const ExportName& name);

// The only form in which the export table may carry a name: "_name@N" on
// 32-bit Windows, the plain name on x64, which decorates no C name.
std::string exportedName(const ExportName& name);

using Api = ExportSlots;

#ifndef _WIN64
// A host compiled with the public header calls with __stdcall; a header
// whose call macro lost it would make every call leave its arguments behind.
static_assert(
    std::is_same_v<decltype(Api::addchaptersToMp4Ex), zelmp4_bool(__stdcall*)(const char*, int64_t)>,
    "the public header declares the exports __stdcall");
#endif

// Looks every export up by its exported name and checks that none is found
// by any other form of it (plain, "name@N", "_name", "_name@N"). The result
// is complete() only when every exported name was found.
Api resolveApi(HMODULE module, Checks& checks);

// Checks the export directory of the loaded image: the machine this program
// was built for, thirteen functions, all named, and the module name that the
// export table records.
void checkExportDirectory(HMODULE module, Checks& checks);

}  // namespace zel::win
