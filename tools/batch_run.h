// Running one job per file, several at once, each in a process of its own.
// Their output comes out in the order of the files, whatever order they
// finish in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zel::tool {

// Whether standard error is a terminal, where a progress line may be drawn.
bool stderrIsTerminal();

// Whether a progress line is drawn: on a terminal, unless -q.
bool progressWanted();

// Runs job(0) .. job(count - 1), at most `jobs` at once (1: in this process,
// one after the other), and returns the highest status any returned. Each
// job writes to std::cout and std::cerr as it would alone. When `progress`
// is set, a line on standard error counts the files done. A job whose
// process dies (a signal) is reported as "NAME: the edit was stopped by
// signal N", NAME from name(i), with status 1.
int runJobs(size_t count, unsigned jobs, bool progress, const std::function<int(size_t)>& job,
            const std::function<std::string(size_t)>& name);

}  // namespace zel::tool
