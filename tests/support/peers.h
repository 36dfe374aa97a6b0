// Readers nobody on this project wrote (ffprobe, ffmpeg, mutagen, exiftool),
// run as separate processes to check the files we write.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zel::test {

struct CommandResult {
    int exitStatus = -1;  // the process's exit code; -1 when it could not run or was killed
    std::string output;   // its stdout (stderr is passed through unless the command redirects it)
};

CommandResult runCommand(const std::string& command);  // run through /bin/sh
std::string shellQuote(std::string_view text);         // single-quoted for /bin/sh

// ffprobe -show_format -show_streams -show_chapters as JSON; null when ffprobe fails.
nlohmann::json ffprobeJson(const std::string& path, const std::string& extraArgs = "");
// What ffprobe -v error prints for the file (empty for a clean file), plus a note when it fails.
std::string ffprobeErrors(const std::string& path);

// The file as mutagen sees it, from tests/support/mutagen_dump.py:
//   {"tags": {key: [value, ...]}, "chapters": [{"title", "start_ms"}] or null, "length": seconds}
// Keys are mutagen's ("©nam" with © in UTF-8, "----:mean:name"); text values are strings, trkn/disk
// pairs [index, total], integers numbers, cpil/pgap booleans, covers {"format", "size", "sha256"},
// freeform values strings when UTF-8, else {"hex"}. {"error": message} when mutagen rejects the file;
// null when the script cannot run.
nlohmann::json mutagenDump(const std::string& path);
// An item code as mutagen names it: the byte 0xA9 becomes "©" in UTF-8.
std::string mutagenKey(std::string_view code);

// exiftool -j (with extraArgs) for one file: the object for that file; null on failure.
nlohmann::json exiftoolJson(const std::string& path, const std::string& extraArgs = "-a -G1");

// ffmpeg's streamhash of the file's packets (-c copy), one line per stream; empty on failure.
// The default maps every stream; pass e.g. "-map 0:a -map 0:v?" to leave chapter tracks out.
std::string streamHash(const std::string& path, const std::string& maps = "-map 0");

}  // namespace zel::test
