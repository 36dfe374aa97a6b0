#include "command_line.h"

namespace zel::tool {
namespace {

Verbosity gVerbosity = Verbosity::normal;

}  // namespace

Verbosity verbosity() {
    return gVerbosity;
}

void setVerbosity(Verbosity level) {
    gVerbosity = level;
}

std::optional<std::vector<Token>> scanArguments(const Arguments& arguments,
                                                const std::vector<OptionSpec>& options) {
    std::vector<Token> tokens;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "----:MEAN:NAME=VALUE" names a freeform item, not an option.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-' || argument.rfind("----:", 0) == 0) {
            tokens.push_back({"", argument});
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-q" || argument == "--quiet") {
            setVerbosity(Verbosity::quiet);
        } else if (argument == "-v" || argument == "--verbose") {
            setVerbosity(Verbosity::verbose);
        } else {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& option : options) {
                if (argument == option.name) {
                    spec = &option;
                }
            }
            if (spec == nullptr) {
                usageError("unknown option '" + argument + "'");
                return std::nullopt;
            }
            if (!spec->takesValue) {
                tokens.push_back({argument, ""});
            } else if (i + 1 == arguments.size()) {
                usageError(argument + " needs a value");
                return std::nullopt;
            } else {
                tokens.push_back({argument, arguments[++i]});
            }
        }
    }
    return tokens;
}

}  // namespace zel::tool
