// Runs a command as a child process and measures it: wall time, bytes it
// caused to be written to storage, and peak resident memory. Every method
// the benchmark compares runs this way, so all are measured alike.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace zel::bench {

struct Measurement {
    bool ok = false;
    double wallMs = 0;        // from fork to exit
    double syncMs = 0;        // then an fsync of the output by the benchmark
    uint64_t writeBytes = 0;  // /proc/PID/io write_bytes: bytes sent towards storage
    uint64_t readChars = 0;   // /proc/PID/io rchar: bytes read by read calls, cached or not
    uint64_t writeChars = 0;  // /proc/PID/io wchar: bytes passed to write calls
    uint64_t pageFaults = 0;  // ru_minflt + ru_majflt
    uint64_t peakRssKb = 0;   // ru_maxrss
};

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One field of /proc/PID/io ("write_bytes:", "rchar:"...) of a child that
// has exited but is not yet reaped.
inline uint64_t ioFieldOf(pid_t pid, const std::string& field) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == field) {
            return value;
        }
    }
    return 0;
}

inline uint64_t writeBytesOf(pid_t pid) {
    return ioFieldOf(pid, "write_bytes:");
}

// Flushes a file to stable storage; the time it takes, or -1 on failure.
inline double timeFsync(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced ? millisecondsSince(start) : -1;
}

// Runs argv (stdout discarded, or kept in *output when given; stderr kept);
// then fsyncs syncPath if given.
inline Measurement runMeasured(const std::vector<std::string>& argv, const std::string& syncPath,
                               std::string* output = nullptr) {
    Measurement result;
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (output != nullptr && pipe(pipeEnds) != 0) {
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        return result;
    }
    if (pid == 0) {
        const int target = output != nullptr ? pipeEnds[1] : open("/dev/null", O_WRONLY);
        if (target >= 0) {
            dup2(target, STDOUT_FILENO);
        }
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    if (output != nullptr) {
        // The figures a worker prints are one short line: the pipe holds it
        // until the child has exited.
        close(pipeEnds[1]);
    }
    siginfo_t info{};
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
    result.wallMs = millisecondsSince(start);
    result.writeBytes = writeBytesOf(pid);
    result.readChars = ioFieldOf(pid, "rchar:");
    result.writeChars = ioFieldOf(pid, "wchar:");
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.peakRssKb = static_cast<uint64_t>(usage.ru_maxrss);
    result.pageFaults = static_cast<uint64_t>(usage.ru_minflt + usage.ru_majflt);
    if (output != nullptr) {
        char buffer[256];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<size_t>(got));
        }
        close(pipeEnds[0]);
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (result.ok && !syncPath.empty()) {
        result.syncMs = timeFsync(syncPath);
        result.ok = result.syncMs >= 0;
    }
    return result;
}

}  // namespace zel::bench
