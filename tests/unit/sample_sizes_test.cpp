// Sums of sample sizes over any run of samples: the chunk walk at open adds
// up every sample of a long track through them, four fields a round.
#include <gtest/gtest.h>

#include "mp4/boxes/big_endian.h"
#include "mp4/movie/sample_tables.h"

namespace zel::test {
namespace {

TEST(SampleSizes, aSumOfAnyRunEqualsItsSizesAddedOneByOne) {
    // Sizes past 2^31, so that a sum held in 32 bits would show.
    const uint32_t count = 23;
    std::vector<uint8_t> stsz = {0, 0, 0, 0, 0, 0, 0, 0};
    mp4::appendU32(stsz, count);
    std::vector<uint64_t> sizes;
    for (uint32_t i = 0; i < count; ++i) {
        sizes.push_back(i % 3 == 0 ? 0xF0000000u + i : 1000u * i + 7);
        mp4::appendU32(stsz, uint32_t(sizes.back()));
    }
    mp4::Box stbl = mp4::Box::container(mp4::fourCc("stbl"));
    stbl.children.push_back(mp4::Box::leaf(mp4::fourCc("stsz"), stsz));
    mp4::SampleSizes table;
    ASSERT_EQ(mp4::readSampleSizes(stbl, table), mp4::TableRead::kRead);
    for (uint32_t first = 0; first <= count; ++first) {
        for (uint32_t n = 0; first + n <= count; ++n) {
            uint64_t expected = 0;
            for (uint32_t i = first; i < first + n; ++i) expected += sizes[i];
            ASSERT_EQ(table.sum(first, n), expected) << first << " + " << n;
        }
    }
}

}  // namespace
}  // namespace zel::test
