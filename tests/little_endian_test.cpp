/*
 * Checks the 16, 32 and 64 bit reads against one byte pattern, then the writes through those same
 * reads and, for the widest, byte by byte.
 */
#include "little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Bytes with the top bit set in every position a sign could leak from.
const std::uint8_t BYTES[8] = {0x81, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8};

TEST(LittleEndian, ReadsTheFirstByteAsTheLeastSignificant)
{
    EXPECT_EQ(le::get16(BYTES), 0x9281u);
    EXPECT_EQ(le::get32(BYTES), 0xb4a39281u);
    EXPECT_EQ(le::get64(BYTES), 0xf8e7d6c5b4a39281ull);
}

TEST(LittleEndian, WritesWhatItReads)
{
    std::uint8_t out[8] = {};
    // The widths go from narrow to wide because the checks on out[2] and out[4] need those bytes
    // still zero.
    le::put16(out, 0x9281u);
    EXPECT_EQ(le::get16(out), 0x9281u);
    EXPECT_EQ(out[2], 0u) << "two bytes only";
    le::put32(out, 0xb4a39281u);
    EXPECT_EQ(le::get32(out), 0xb4a39281u);
    EXPECT_EQ(out[4], 0u) << "four bytes only";
    le::put64(out, 0xf8e7d6c5b4a39281ull);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], BYTES[i]) << "byte " << i;
    }
}

}  // namespace
