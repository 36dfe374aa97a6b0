// Reading a command's arguments: options (with their values) and operands
// in the order given, "--" ending the options, -q and -v for any command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands.h"

namespace zel::tool {

struct OptionSpec {
    const char* name;  // "--json"
    bool takesValue;
};

struct Token {
    std::string option;  // the option's name; empty for an operand
    std::string value;   // the option's value, or the operand
};

// The tokens; absent (after reporting a usage error) for an unknown option
// or an option without its value.
std::optional<std::vector<Token>> scanArguments(const Arguments& arguments,
                                                const std::vector<OptionSpec>& options);

enum class Verbosity { quiet, normal, verbose };
// Set by -q and -v, anywhere before "--".
Verbosity verbosity();
void setVerbosity(Verbosity level);

}  // namespace zel::tool
