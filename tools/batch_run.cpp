#include "batch_run.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "command_line.h"

namespace zel::tool {
namespace {

// "12 of 500 files" on standard error, redrawn in place; cleared before any
// other output so that the two never share a line.
class ProgressLine {
public:
    ProgressLine(bool shown, size_t total) : shown_(shown && total > 1), total_(total) {}
    ~ProgressLine() { clear(); }

    void clear() {
        if (drawn_) {
            std::cerr << "\r\033[K" << std::flush;
            drawn_ = false;
        }
    }
    void draw(size_t done) {
        if (shown_ && done < total_) {
            std::cerr << "\rzelmp4: " << done << " of " << total_ << " files" << std::flush;
            drawn_ = true;
        }
    }

private:
    bool shown_;
    size_t total_;
    bool drawn_ = false;
};

int runInTurn(size_t count, ProgressLine& progress, const std::function<int(size_t)>& job) {
    int status = 0;
    for (size_t i = 0; i < count; ++i) {
        progress.draw(i);
        std::cout.flush();
        progress.clear();
        status = std::max(status, job(i));
    }
    return status;
}

#ifndef _WIN32
struct Child {
    pid_t pid = -1;
    std::FILE* out = nullptr;  // its standard output and error, kept until its turn
    std::FILE* err = nullptr;
    bool finished = false;
    int status = 0;
    int signal = 0;  // that ended it; 0 when it exited
};

void copyAll(std::FILE* from, std::ostream& to) {
    std::rewind(from);
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
        to.write(buffer, static_cast<std::streamsize>(got));
    }
    std::fclose(from);
}

// The child's output goes to unnamed temporary files rather than pipes: a
// pipe that fills while it waits for its turn would stop it.
bool start(Child& child, size_t index, const std::function<int(size_t)>& job) {
    child.out = std::tmpfile();
    child.err = std::tmpfile();
    if (child.out == nullptr || child.err == nullptr) {
        return false;
    }
    std::cout.flush();
    std::cerr.flush();
    child.pid = fork();
    if (child.pid < 0) {
        return false;
    }
    if (child.pid == 0) {
        dup2(fileno(child.out), STDOUT_FILENO);
        dup2(fileno(child.err), STDERR_FILENO);
        int status = 1;
        try {
            status = job(index);
        } catch (const std::exception& error) {
            std::cerr << "zelmp4: " << error.what() << '\n';
        }
        std::cout.flush();
        std::cerr.flush();
        _exit(status);
    }
    return true;
}

int runAtOnce(size_t count, unsigned jobs, ProgressLine& progress, const std::function<int(size_t)>& job,
              const std::function<std::string(size_t)>& name) {
    std::vector<Child> children(count);
    size_t started = 0, shown = 0, running = 0, done = 0;
    int status = 0;
    while (shown < count) {
        // Those done wait for their turn with their output held open, so
        // only a few run ahead of the first unshown one.
        while (running < jobs && started < count && started < shown + size_t(jobs) * 4) {
            if (!start(children[started], started, job)) {
                // No process to be had: this file is done here, in turn.
                Child& child = children[started];
                if (child.out != nullptr) {
                    std::fclose(child.out);
                }
                if (child.err != nullptr) {
                    std::fclose(child.err);
                }
                child = Child();
                child.finished = true;
                child.status = -1;
            } else {
                ++running;
            }
            ++started;
        }
        // Show every finished child whose turn it is.
        for (; shown < started && children[shown].finished; ++shown) {
            Child& child = children[shown];
            progress.clear();
            if (child.status < 0) {
                child.status = job(shown);
            } else {
                copyAll(child.out, std::cout);
                std::cout.flush();
                copyAll(child.err, std::cerr);
                if (child.signal != 0) {
                    std::cerr << "zelmp4: " << name(shown) << ": the edit was stopped by signal "
                              << child.signal << '\n';
                }
            }
            status = std::max(status, child.status);
            progress.draw(done);
        }
        if (running == 0) {
            continue;
        }
        int raw = 0;
        const pid_t ended = waitpid(-1, &raw, 0);
        if (ended < 0) {
            continue;  // EINTR
        }
        for (Child& child : children) {
            if (child.pid == ended && !child.finished) {
                child.finished = true;
                child.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
                child.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
                --running;
                ++done;
                progress.draw(done);
            }
        }
    }
    return status;
}
#endif

}  // namespace

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

bool progressWanted() {
    return stderrIsTerminal() && verbosity() != Verbosity::quiet;
}

int runJobs(size_t count, unsigned jobs, bool progress, const std::function<int(size_t)>& job,
            const std::function<std::string(size_t)>& name) {
    ProgressLine line(progress, count);
#ifdef _WIN32
    // One process edits one file after the other here.
    (void)jobs;
    (void)name;
    return runInTurn(count, line, job);
#else
    if (jobs <= 1 || count <= 1) {
        return runInTurn(count, line, job);
    }
    return runAtOnce(count, jobs, line, job, name);
#endif
}

}  // namespace zel::tool
