// zelmp4: looks at MP4 files through the container layer and edits them
// through the library's exports, as a host would.
#include <exception>
#include <iostream>

#include "ZelMp4Metadata.h"
#include "commands.h"

namespace {

using zel::tool::Arguments;

struct Command {
    const char* name;
    int (*run)(const Arguments&);
};

constexpr Command kCommands[] = {
    {"info", zel::tool::runInfo},
    {"tag", zel::tool::runTag},
    {"keys", zel::tool::runKeys},
    {"chapters", zel::tool::runChapters},
};

int run(int argc, char** argv) {
    if (argc < 2) {
        return zel::tool::usageError("no command given");
    }
    const std::string name = argv[1];
    if (name == "--version") {
        std::cout << "zelmp4 " ZELMP4_VERSION_STRING "\n";
        return zel::tool::kExitOk;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h" || (i == 1 && argument == "help")) {
            zel::tool::printUsage();
            return zel::tool::kExitUsage;
        }
    }
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return command.run(Arguments(argv + 2, argv + argc));
        }
    }
    return zel::tool::usageError("unknown command '" + name + "'");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return zel::tool::failure(error.what());
    }
}
