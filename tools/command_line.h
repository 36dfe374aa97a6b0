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
    std::string option;         // the option's name; empty for an operand
    std::string value;          // the option's value, or the operand
    bool afterOptions = false;  // an operand after "--"
};

// The tokens; absent (after reporting a usage error) for an unknown option
// or an option without its value.
std::optional<std::vector<Token>> scanArguments(const Arguments& arguments,
                                                const std::vector<OptionSpec>& options);

// Whether an argument is one of the options every command takes (-q, -v,
// -n, --dry-run, -j, -jN); *takesNext when the next argument is its N.
bool isCommonOption(const std::string& argument, const std::string* next, bool* takesNext);

enum class Verbosity { quiet, normal, verbose };
// Set by -q and -v, anywhere before "--".
Verbosity verbosity();
void setVerbosity(Verbosity level);

// Set by -n (--dry-run): say what an edit would change, and write nothing.
bool dryRun();

// How many files are edited at once: 1 unless -j says more; -j alone is the
// number of processors, at most kMaxDefaultJobs.
constexpr unsigned kMaxDefaultJobs = 8;
unsigned jobCount();

// Whether -j was given to a command that edits no file, where it would do
// nothing; reported as a usage error.
bool refuseJobs();

}  // namespace zel::tool
