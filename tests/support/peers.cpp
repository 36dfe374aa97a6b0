// Runs the peer readers and parses what they print.
#include "support/peers.h"

#include <stdio.h>
#include <sys/wait.h>

#include <array>

namespace zel::test {

// Each reader below goes through here. The default exit status of -1 stays when popen fails or a
// signal ended the shell, so callers that test for 0 treat that as failure too.
CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 65536> buffer;
    // Appending by count keeps NUL bytes, and reading to the end before pclose keeps the child
    // from blocking on a full pipe.
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    return result;
}

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // A quote cannot be escaped inside single quotes, so this closes the string, adds an
            // escaped quote and reopens it: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

namespace {

nlohmann::json parseOrNull(const CommandResult& result) {
    if (result.exitStatus != 0)
        return nullptr;
    // With exceptions off, bad JSON comes back as a discarded value, which is turned into null
    // below.
    nlohmann::json parsed = nlohmann::json::parse(result.output, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

}  // namespace

nlohmann::json ffprobeJson(const std::string& path, const std::string& extraArgs) {
    return parseOrNull(runCommand("ffprobe -v error -show_format -show_streams -show_chapters -of json " +
                                  extraArgs + " " + shellQuote(path)));
}

std::string ffprobeErrors(const std::string& path) {
    // The order matters: stderr joins the pipe first, then stdout is dropped. Swapped, both would
    // be lost.
    const CommandResult result = runCommand("ffprobe -v error -i " + shellQuote(path) + " 2>&1 >/dev/null");
    std::string errors = result.output;
    if (result.exitStatus != 0)
        errors += "ffprobe exited with " + std::to_string(result.exitStatus) + "\n";
    return errors;
}

nlohmann::json mutagenDump(const std::string& path) {
    const CommandResult result = runCommand(std::string(ZEL_SYSTEM_PYTHON) + " " +
                                            shellQuote(ZEL_MUTAGEN_DUMP_SCRIPT) + " " + shellQuote(path));
    // Status 1 still comes with JSON to parse, so parseOrNull, which insists on 0, does not fit
    // here.
    if (result.exitStatus != 0 && result.exitStatus != 1)
        return nullptr;
    nlohmann::json dump = nlohmann::json::parse(result.output, nullptr, false);
    return dump.is_discarded() ? nlohmann::json() : dump;
}

std::string mutagenKey(std::string_view code) {
    std::string key;
    for (char c : code) {
        // Where char is signed, this byte is negative and would never equal 0xA9 without the cast.
        if (static_cast<unsigned char>(c) == 0xA9) {
            key += "\xC2\xA9";
        } else {
            key += c;
        }
    }
    return key;
}

nlohmann::json exiftoolJson(const std::string& path, const std::string& extraArgs) {
    const nlohmann::json all = parseOrNull(runCommand("exiftool -j " + extraArgs + " " + shellQuote(path)));
    if (!all.is_array() || all.empty())
        return nullptr;
    return all.front();
}

std::string streamHash(const std::string& path, const std::string& maps) {
    // maps stays unquoted so that the shell splits it into separate arguments.
    const CommandResult result = runCommand("ffmpeg -nostdin -v error -i " + shellQuote(path) + " " + maps +
                                            " -c copy -f streamhash -");
    return result.exitStatus == 0 ? result.output : std::string();
}

}  // namespace zel::test
