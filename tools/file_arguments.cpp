/*
 * Sorts the scanned tokens of a command line into options by name and FILE paths in the order
 * given, and stops with a usage error at the first token that does not fit.
 */
#include "file_arguments.h"

namespace zel::tool {

std::optional<FileArguments> parseFileArguments(const Arguments& arguments,
                                                const std::vector<OptionSpec>& options, bool manyFiles) {
    const std::optional<std::vector<Token>> tokens = scanArguments(arguments, options);
    if (!tokens) {
        return std::nullopt;
    }
    FileArguments parsed;
    for (const Token& token : *tokens) {
        if (!token.option.empty()) {
            // A repeated option overwrites its earlier value, so the last one given counts.
            parsed.options[token.option] = token.value;
        } else if (token.value.empty()) {
            usageError("an empty FILE name");
            return std::nullopt;
        } else if (!manyFiles && !parsed.paths.empty()) {
            usageError("one FILE only");
            return std::nullopt;
        } else {
            parsed.paths.push_back(token.value);
        }
    }
    if (parsed.paths.empty()) {
        usageError("no FILE given");
        return std::nullopt;
    }
    return parsed;
}

}  // namespace zel::tool
