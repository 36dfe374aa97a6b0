// zelmp4 covers: the images of a file's `covr` items, listed and written out
// byte for byte.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include <sys/stat.h>

#include <zelmp4/zelmp4.h>

#include "artwork_kind.h"
#include "command_line.h"
#include "commands.h"
#include "file_arguments.h"
#include "host_system.h"
#include "input_file.h"
#include "json_listing.h"
#include "output_file.h"
#include "read_failure.h"
#include "sha256_hex.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

struct Cover {
    std::string bytes;
    int type = ZELMP4_TYPE_IMPLICIT;  // the data type
};

std::optional<std::vector<Cover>> readCovers(const std::string& path) {
    zelmp4_file* file = nullptr;
    if (zelmp4_open(path.c_str(), ZELMP4_READ, nullptr, &file) != ZELMP4_OK) {
        zelmp4_free(file);
        return std::nullopt;
    }
    std::vector<Cover> covers;
    size_t count = 0;
    zelmp4_cover_count(file, &count);
    for (size_t i = 0; i < count; ++i) {
        void* data = nullptr;
        size_t size = 0;
        int format = 0;
        if (zelmp4_cover_get(file, i, &data, &size, &format) == ZELMP4_OK) {
            covers.push_back({std::string(static_cast<const char*>(data), size), format});
        }
        zelmp4_buffer_free(data);
    }
    zelmp4_free(file);
    return covers;
}

// The name a file's covers are extracted under: the file's own name
// without its folder and extension, so that several files' covers can share
// DIR.
std::string coverStem(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Writes each cover as DIR/cover-N.EXT (N from 1; with several files
// DIR/NAME-cover-N.EXT), making DIR if it is missing and keeping any file
// already there unless forced; the first failure is reported. DIR "-" is
// standard output, which takes a file's one cover.
int extractCovers(const std::vector<Cover>& covers, const std::string& path, const std::string& directory,
                  const std::string& prefix, bool force) {
    if (covers.empty()) {
        return failure(path + ": no covers to extract");
    }
    if (isStandardStream(directory)) {
        if (covers.size() > 1) {
            return usageError(path + " holds " + std::to_string(covers.size()) +
                              " covers and standard output takes one: give --extract DIR");
        }
        std::cout.write(covers.front().bytes.data(),
                        static_cast<std::streamsize>(covers.front().bytes.size()));
        std::cout.flush();
        return std::cout ? kExitOk : failure("cannot write the cover to standard output");
    }
    if (makeFolder(directory) != 0 && errno != EEXIST) {
        return failure("cannot make folder '" + directory + "': " + std::strerror(errno));
    }
    for (size_t i = 0; i < covers.size(); ++i) {
        const std::string target =
            directory + "/" + prefix + "cover-" + std::to_string(i + 1) + "." +
            artworkKind(covers[i].type, covers[i].bytes.data(), covers[i].bytes.size()).extension;
        if (std::optional<std::string> fault = writeOutputFile(target, covers[i].bytes, force)) {
            return failure("cannot write '" + target + "': " + *fault);
        }
        if (verbosity() != Verbosity::quiet) {
            std::cout << "wrote " << toShownText(target) << '\n';
        }
    }
    return kExitOk;
}

// In the shape of info's "artworks".
nlohmann::ordered_json coversToJson(const std::vector<Cover>& covers) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Cover& cover : covers) {
        list.push_back({{"size", cover.bytes.size()},
                        {"type", artworkKind(cover.type, cover.bytes.data(), cover.bytes.size()).name},
                        {"sha256", sha256Hex(cover.bytes.data(), cover.bytes.size())}});
    }
    return list;
}

void listCovers(const std::vector<Cover>& covers) {
    std::cout << "covers: " << covers.size() << '\n';
    for (size_t i = 0; i < covers.size(); ++i) {
        const Cover& cover = covers[i];
        std::cout << "  " << i + 1 << ". "
                  << artworkKind(cover.type, cover.bytes.data(), cover.bytes.size()).name << ", "
                  << cover.bytes.size() << " bytes, sha256 "
                  << sha256Hex(cover.bytes.data(), cover.bytes.size()) << '\n';
    }
}

}  // namespace

// Each FILE in turn; with several, the list of each under a line naming it
// (or in its JSON entry). A file that cannot be read is reported and the
// others still done.
int runCovers(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(
        arguments, {{"--extract", true}, {"--force", false}, kJsonOption, kJsonLinesOption}, true);
    if (!parsed || refuseEditOptions()) {
        return kExitUsage;
    }
    const std::optional<JsonForm> form = jsonFormOf(*parsed);
    if (!form) {
        return kExitUsage;
    }
    if (parsed->has("--force") && !parsed->has("--extract")) {
        return usageError("--force goes with --extract");
    }
    if (*form != JsonForm::none && parsed->has("--extract")) {
        return usageError("--extract writes the covers and lists nothing: leave out --json and --jsonl");
    }
    const bool many = parsed->paths.size() > 1;
    if (parsed->has("--extract") && isStandardStream(parsed->options.at("--extract")) && many) {
        return usageError("--extract - writes one cover to standard output: give one FILE");
    }
    JsonListing listing(*form);
    int status = kExitOk;
    for (const std::string& path : parsed->paths) {
        const std::optional<std::vector<Cover>> covers = readCovers(path);
        if (!covers) {
            status = unreadableFailure(path);
            listing.add({{"file", toValidUtf8(path)}, {"error", describeUnreadable(path)}});
        } else if (*form != JsonForm::none) {
            listing.add({{"file", toValidUtf8(path)}, {"covers", coversToJson(*covers)}});
        } else if (parsed->has("--extract")) {
            const std::string prefix = many ? coverStem(path) + "-" : std::string();
            status = std::max(status, extractCovers(*covers, path, parsed->options.at("--extract"), prefix,
                                                    parsed->has("--force")));
        } else {
            if (many) {
                std::cout << "file: " << toShownText(path) << '\n';
            }
            listCovers(*covers);
        }
    }
    return status;
}

}  // namespace zel::tool
