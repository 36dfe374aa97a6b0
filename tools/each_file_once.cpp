/*
 * Keeps the first path to each file, comparing every path with those kept so far.
 */
#include "each_file_once.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "command_line.h"
#include "host_system.h"

namespace zel::tool {

std::vector<std::string> eachFileOnce(const std::vector<std::string>& paths) {
    struct Kept {
        std::string path;
        std::optional<FileKey> key;
    };
    std::vector<Kept> kept;
    std::vector<std::string> once;
    for (const std::string& path : paths) {
        const std::optional<FileKey> key = fileKeyOf(path);
        const auto first = std::find_if(kept.begin(), kept.end(), [&](const Kept& earlier) {
            // Without a key, the text of the paths decides. With one, an earlier path that had no
            // key does not match, as an empty optional differs from a filled one.
            return key ? earlier.key == key : earlier.path == path;
        });
        if (first == kept.end()) {
            kept.push_back({path, key});
            once.push_back(path);
        } else if (verbosity() != Verbosity::quiet) {
            std::cout << path << ": the same file as " << first->path << ", edited once\n";
        }
    }
    return once;
}

}  // namespace zel::tool
