// When a change time proves that a later write would show: it must lie a
// whole granule of its file system's clock behind the clock read before it.
#include <gtest/gtest.h>

#include "mp4/boxes/change_stamp.h"

namespace zel::test {
namespace {

TEST(ChangeStamp, aChangeTimeIsSettledOnlyAGranuleBehindTheClock) {
    struct Case {
        const char* what;
        int64_t changedSeconds, changedNanoseconds, clockSeconds, clockNanoseconds;
        bool settled;
    };
    const Case cases[] = {
        {"nanoseconds, one behind", 100, 123456789, 100, 123456790, true},
        {"nanoseconds, equal to the clock", 100, 123456789, 100, 123456789, false},
        {"nanoseconds, ahead of the clock", 100, 123456789, 100, 123456700, false},
        {"across a second", 100, 999999999, 101, 0, true},
        {"whole seconds, one behind", 100, 0, 101, 500000000, false},
        {"whole seconds, two behind", 100, 0, 102, 0, true},
        {"hundredths, five milliseconds behind", 100, 120000000, 100, 125000000, false},
        {"hundredths, ten milliseconds behind", 100, 120000000, 100, 130000000, true},
        {"a day behind", 100, 0, 86500, 0, true},
        {"a day ahead", 86500, 0, 100, 0, false},
        {"the earliest time", INT64_MIN, 0, 100, 0, true},
        {"the latest time", INT64_MAX, 0, 100, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mp4::changeTimeSettled(c.changedSeconds, c.changedNanoseconds, c.clockSeconds,
                                         c.clockNanoseconds),
                  c.settled)
            << c.what;
    }
}

}  // namespace
}  // namespace zel::test
