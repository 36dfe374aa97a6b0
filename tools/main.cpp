// zelmp4: looks at MP4 files and edits them through libzelmp4, as a host
// would.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "host_system.h"
#include "memory_reuse.h"

namespace {

using zel::tool::Arguments;

// The run function gets the arguments without the program's and the command's name, and what it
// returns becomes the exit code.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
};

constexpr Command kCommands[] = {
    {"info", zel::tool::runInfo},         {"tag", zel::tool::runTag},       {"keys", zel::tool::runKeys},
    {"chapters", zel::tool::runChapters}, {"covers", zel::tool::runCovers},
};

int run(int argc, char** argv) {
    if (argc < 2) {
        return zel::tool::usageError("no command given");
    }
    // Counts only as the first argument; after another option it is not seen here.
    if (std::string(argv[1]) == "--version") {
        // The release the tool belongs to, which the build names.
        std::cout << "zelmp4 " ZEL_RELEASE_VERSION "\n";
        return zel::tool::kExitOk;
    }
    // Options before the command apply to it: zelmp4 -q tag ...
    int first = 1;
    // Moves first to the command's index: for "zelmp4 -q tag a.mp4" it goes from 1 to 2. An option
    // with a separate value moves it by two. At the end of the line a null pointer is passed, so
    // that a missing value differs from an empty one.
    while (first < argc) {
        const std::string next = first + 1 < argc ? argv[first + 1] : "";
        bool takesNext = false;
        if (!zel::tool::isCommonOption(argv[first], first + 1 < argc ? &next : nullptr, &takesNext)) {
            break;
        }
        first += takesNext ? 2 : 1;
    }
    // Help is looked for in the whole line before the command is looked up, so it works after an
    // unknown command too. The bare word help counts only in the command's place; elsewhere it may
    // be an operand. After "--" nothing is an option.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h" || (i == first && argument == "help")) {
            zel::tool::printUsage();
            return zel::tool::kExitOk;
        }
    }
    if (first == argc) {
        return zel::tool::usageError("no command given");
    }
    const std::string name = argv[first];
    const Arguments global(argv + 1, argv + first);
    for (const Command& command : kCommands) {
        if (name == command.name) {
            Arguments arguments(argv + first + 1, argv + argc);
            // The options given before the command go in front, in their order: the line above
            // gives tag the arguments -q and a.mp4.
            arguments.insert(arguments.begin(), global.begin(), global.end());
            return command.run(arguments);
        }
    }
    return zel::tool::usageError("unknown command '" + name + "'");
}

}  // namespace

int main(int argc, char** argv) {
    zel::tool::keepFreedMemoryForReuse();
    zel::tool::prepareStandardStreams();
    std::vector<std::string> arguments = zel::tool::hostArguments(argc, argv);
    std::vector<char*> pointers;
    // The pointers lead into the strings of arguments, which must therefore stay alive and
    // unchanged until run returns.
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    try {
        return run(static_cast<int>(arguments.size()), pointers.data());
    } catch (const std::exception& error) {
        return zel::tool::failure(error.what());
    }
}
