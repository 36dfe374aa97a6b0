// The scenarios of the Windows test program. Each drives the module through
// its exports and checks what a host would see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_exports.h"
#include "win_check.h"

namespace zel::win {

// The work folder and the files in it. source is the MP4 file that the
// runner copied in; each scenario edits a copy of its own, which it leaves
// behind so that readers outside Windows can check it afterwards.
struct Workspace {
    std::string folder;
    std::string source;
    std::string cover;    // a PNG image the test program writes
    std::string missing;  // a path in the folder that does not exist

    std::string file(const std::string& name) const { return folder + "\\" + name; }
    // Copies source to name in the folder; the full path, or "" on failure.
    std::string copyOfSource(const std::string& name) const;
};

// A 1x1 PNG image. Its signature holds the bytes 0x0D 0x0A and 0x1A, which a
// text-mode read or write on Windows would change or stop at.
extern const std::vector<uint8_t> kCoverPng;

// The chapters that runChapterScenario writes into chapters.m4a.
struct WrittenChapter {
    std::string title;
    uint32_t startMs;
};

void runEditorStateScenario(const Api& api, const Workspace& work, Checks& checks);
void runTagScenario(const Api& api, const Workspace& work, Checks& checks);
void runCoverScenario(const Api& api, const Workspace& work, Checks& checks);
// Edits copies named in UTF-8, in the ANSI code page and by long paths, and
// reads their chapters back through the same path.
void runPathFormScenario(const Api& api, const Workspace& work, Checks& checks);
// On a faststart source without room for a cover after its moov: a tag, a
// cover and chapters keep the moov before the media; the copies stay behind
// for readers outside Windows.
// A second editor in another process, started with dllPath, waits for the
// lock meanwhile and must edit the new file.
void runFaststartScenario(const Api& api, const Workspace& work, const std::string& dllPath, Checks& checks);
// Stops a rewrite of a faststart source without room at each step in turn;
// the next save through the module must still succeed.
void runRewriteStepScenario(const Api& api, const Workspace& work, Checks& checks);
// The program run as that second editor: "win_test.exe --edit-when-free
// <module> <file>" sets an artist tag once the file is free; 0 on success.
extern const char kEditWhenFree[];
int editWhenFree(const Api& api, const std::string& path);
std::vector<WrittenChapter> runChapterScenario(const Api& api, const Workspace& work, Checks& checks);
// Calls every export many times through the stack probe, with no editor or
// reader and then with live ones reading the chapters written before.
void runStackDisciplineScenario(const Api& api, const Workspace& work,
                                const std::vector<WrittenChapter>& chapters, Checks& checks);

}  // namespace zel::win
