/*
 * Checks reads at absolute offsets over a byte run that starts at a given base. A failed read
 * returns zero or an empty text and marks the reader, so a caller can read a whole run of values
 * and check once at the end through Ok() or ThrowIfFailed().
 */
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/Errors.h"

using platform::ByteReader;
using platform::OutOfBoundsError;

namespace {

// With base 0x100 these 16 bytes cover 0x100 up to, but not including, 0x110. The length is given
// because of the zero bytes inside.
const std::string kBytes("\x81\x34\x12\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F" "ab\0cd", 16);

TEST(ByteReader, ReadsAtOffsetsRelativeToItsBase) {
    ByteReader r(kBytes, 0x100);
    EXPECT_EQ(r.UInt8(0x100), 0x81);
    EXPECT_EQ(r.Int16(0x101), 0x1234);
    EXPECT_EQ(r.Int32(0x103), -2);
    EXPECT_EQ(r.Single(0x107), 1.5f);
    EXPECT_EQ(r.ZeroTerminated(0x10B), "ab");
    EXPECT_EQ(r.ZeroTerminated(0x10D), "");
    EXPECT_EQ(r.ZeroTerminated(0x10E), "cd");  // no zero byte: ends at the end
    EXPECT_TRUE(r.Ok());
    EXPECT_NO_THROW(r.ThrowIfFailed("x"));
    ByteReader big(kBytes, 0, false);
    EXPECT_EQ(big.Int16(1), 0x3412);
    EXPECT_EQ(big.Int32(3), static_cast<int32_t>(0xFEFFFFFF));
}

// The read at 0x10E would need bytes up to 0x112. After it even the valid offset 0x100 gives 0
// instead of 0x81, and the later bad read at 0xFF does not replace the reported offset and size.
TEST(ByteReader, FirstFailureIsStickyAndReported) {
    ByteReader r(kBytes, 0x100);
    EXPECT_EQ(r.Int32(0x10E), 0);     // two bytes short
    EXPECT_EQ(r.UInt8(0x100), 0);     // still failed: the run is checked once
    EXPECT_EQ(r.Int16(0xFF), 0);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.FailedOffset(), 0x10Eu);
    EXPECT_EQ(r.FailedSize(), 4u);
    try {
        r.ThrowIfFailed("The file \"m.scnr.meta\"");
        FAIL();
    } catch (const OutOfBoundsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The file \"m.scnr.meta\": a read of 4 byte(s) at offset 0x10E lies outside the "
                  "bytes from 0x100 to 0x110");
    }
}

// A plain offset + size would wrap: 0x101 + huge comes to 0x100 and would seem to be inside.
TEST(ByteReader, BoundsWithoutWrapAround) {
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t offset, size;
        bool inside;
    } cases[] = {{0x100, 16, true}, {0x10F, 1, true}, {0x110, 0, true}, {0x110, 1, false},
                 {0xFF, 1, false},  {0x101, huge, false}, {huge, 2, false}, {huge - 1, 4, false}};
    const ByteReader r(kBytes, 0x100);
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.offset, c.size), c.inside) << c.offset;
    // An empty range at 0x110 is inside, but a text cannot start there, so ZeroTerminated() fails.
    for (uint64_t at : {uint64_t{0x110}, huge, uint64_t{0}}) {
        ByteReader s(kBytes, 0x100);
        EXPECT_EQ(s.ZeroTerminated(at), "");
        EXPECT_FALSE(s.Ok()) << at;
    }
}

}  // namespace
