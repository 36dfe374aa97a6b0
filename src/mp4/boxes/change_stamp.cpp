// File change stamps, on the systems whose file times this layer trusts.
#include "mp4/boxes/change_stamp.h"

#ifdef __linux__
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#endif

namespace zel::mp4 {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

bool changeTimeSettled(int64_t changedSeconds, int64_t changedNanoseconds, int64_t clockSeconds,
                       int64_t clockNanoseconds) {
    // A file system truncates its times to its granularity; a write after
    // the clock was read gets at least the clock's time truncated, which is
    // later than `changed` once the two lie a granule apart.
    int64_t granule = 2 * kNanosecondsPerSecond;
    if (changedNanoseconds != 0) {
        granule = 1;
        while (changedNanoseconds % (granule * 10) == 0) granule *= 10;
    }
    if (changedSeconds > clockSeconds)
        return false;
    if (changedSeconds < clockSeconds - 2)
        return true;
    const int64_t gap =
        (clockSeconds - changedSeconds) * kNanosecondsPerSecond + (clockNanoseconds - changedNanoseconds);
    return gap >= granule;
}

#ifdef __linux__

namespace {

// Local file systems that take their times from this machine's clock, to
// the nanosecond or to a granularity its digits show.
bool timesFromThisClock(long type) {
    constexpr long kLocalTypes[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
    };
    for (long local : kLocalTypes) {
        if (type == local)
            return true;
    }
    return false;
}

}  // namespace

bool stdioChangeStamp(std::FILE* file, ChangeStamp& stamp) {
    // The clock before the times: a write between the two reads shows in
    // the times, and any write after them gets a change time no earlier
    // than this clock.
    timespec clock{};
    struct stat information {};
    struct statfs system {};
    const int descriptor = fileno(file);
    if (clock_gettime(CLOCK_REALTIME_COARSE, &clock) != 0 || fstat(descriptor, &information) != 0 ||
        fstatfs(descriptor, &system) != 0) {
        return false;
    }
    stamp.changedSeconds = information.st_ctim.tv_sec;
    stamp.changedNanoseconds = information.st_ctim.tv_nsec;
    stamp.modifiedSeconds = information.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = information.st_mtim.tv_nsec;
    stamp.settled =
        timesFromThisClock(long(system.f_type)) &&
        changeTimeSettled(stamp.changedSeconds, stamp.changedNanoseconds, clock.tv_sec, clock.tv_nsec);
    return true;
}

#else

bool stdioChangeStamp(std::FILE*, ChangeStamp&) {
    return false;
}

#endif

}  // namespace zel::mp4
