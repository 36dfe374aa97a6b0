// zelmp4 covers: the images of a file's `covr` items, listed and written out
// byte for byte.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include <sys/stat.h>

#include "artwork_kind.h"
#include "command_line.h"
#include "commands.h"
#include "file_arguments.h"
#include "host_system.h"
#include "mp4/container.h"
#include "read_failure.h"
#include "sha256_hex.h"

namespace zel::tool {
namespace {

struct Cover {
    std::string bytes;
    MP4TagArtworkType type = MP4_ART_UNDEFINED;
};

std::optional<std::vector<Cover>> readCovers(const std::string& path) {
    const MP4FileHandle file = MP4Read(path.c_str());
    if (file == MP4_INVALID_FILE_HANDLE) {
        return std::nullopt;
    }
    std::vector<Cover> covers;
    const std::unique_ptr<const MP4Tags, decltype(&MP4TagsFree)> tags(MP4TagsAlloc(), MP4TagsFree);
    if (tags && MP4TagsFetch(tags.get(), file)) {
        for (uint32_t i = 0; tags->artwork && i < tags->artworkCount; ++i) {
            const MP4TagArtwork& artwork = tags->artwork[i];
            const char* bytes = static_cast<const char*>(artwork.data);
            covers.push_back({bytes ? std::string(bytes, artwork.size) : std::string(), artwork.type});
        }
    }
    MP4Close(file, 0);
    return covers;
}

// Writes each cover as DIR/cover-N.EXT (N from 1), making DIR if it is
// missing; the first failure is reported.
int extractCovers(const std::vector<Cover>& covers, const std::string& directory) {
    if (makeFolder(directory) != 0 && errno != EEXIST) {
        return failure("cannot make folder '" + directory + "': " + std::strerror(errno));
    }
    for (size_t i = 0; i < covers.size(); ++i) {
        const std::string target =
            directory + "/cover-" + std::to_string(i + 1) + "." + artworkKind(covers[i].type).extension;
        std::ofstream out(streamPath(target, true), std::ios::binary | std::ios::trunc);
        out.write(covers[i].bytes.data(), static_cast<std::streamsize>(covers[i].bytes.size()));
        out.close();
        if (!out) {
            return failure("cannot write '" + target + "': " + std::strerror(errno));
        }
        if (verbosity() != Verbosity::quiet) {
            std::cout << "wrote " << target << '\n';
        }
    }
    return kExitOk;
}

}  // namespace

int runCovers(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(arguments, {{"--extract", true}}, false);
    if (!parsed) {
        return kExitUsage;
    }
    const std::string& path = parsed->paths.front();
    const std::optional<std::vector<Cover>> covers = readCovers(path);
    if (!covers) {
        return unreadableFailure(path);
    }
    if (parsed->has("--extract")) {
        return extractCovers(*covers, parsed->options.at("--extract"));
    }
    std::cout << "covers: " << covers->size() << '\n';
    for (size_t i = 0; i < covers->size(); ++i) {
        const Cover& cover = (*covers)[i];
        std::cout << "  " << i + 1 << ". " << artworkKind(cover.type).name << ", " << cover.bytes.size()
                  << " bytes, sha256 " << sha256Hex(cover.bytes.data(), cover.bytes.size()) << '\n';
    }
    return kExitOk;
}

}  // namespace zel::tool
