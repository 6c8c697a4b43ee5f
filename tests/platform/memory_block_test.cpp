// The byte buffer: checked access, growth and byte order.
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "platform/Errors.h"
#include "support/Bytes.h"

using platform::MemoryBlock;
using platform::OutOfBoundsError;
using testsupport::BlockOf;

namespace {

// Exercises a resizable byte buffer through its raw contents: tests write numbers or runs of
// bytes, then compare the whole block with the expected bytes. This helper copies the contents
// into a string with their length, so zero bytes take part in the comparison. Byte order and
// refused accesses run from tables of cases, each on a new block. Tests that set no byte order
// rely on the block starting out little-endian.
std::string Bytes(const MemoryBlock& b) { return std::string(b.Bytes()); }

TEST(MemoryBlock, NewBlockIsZeroedAndGrowingKeepsBytes) {
    MemoryBlock b(4);
    EXPECT_EQ(Bytes(b), std::string(4, '\0'));
    b.SetInt32Value(0, 0x11223344);
    b.SetSize(8);
    EXPECT_EQ(Bytes(b), std::string("\x44\x33\x22\x11\0\0\0\0", 8));
    b.SetSize(2);
    EXPECT_EQ(Bytes(b), "\x44\x33");
    b.SetSize(3);  // bytes dropped by shrinking come back as zero
    EXPECT_EQ(Bytes(b), std::string("\x44\x33\0", 3));
}

struct EndianCase {
    bool little;
    const char* int16;  // bytes of SetInt16Value(0, 0x1234)
    const char* int32;  // bytes of SetInt32Value(0, -2)
};

class MemoryBlockEndian : public ::testing::TestWithParam<EndianCase> {};

TEST_P(MemoryBlockEndian, WritesAndReadsInItsByteOrder) {
    const EndianCase& c = GetParam();
    MemoryBlock b(4);
    b.SetLittleEndian(c.little);
    b.SetInt16Value(0, 0x1234);
    EXPECT_EQ(Bytes(b).substr(0, 2), std::string(c.int16, 2));
    EXPECT_EQ(b.Int16Value(0), 0x1234);
    // This overwrites the two bytes written above. -2 is 0xFFFFFFFE, so FE comes first in
    // little-endian order and last in big-endian order.
    b.SetInt32Value(0, -2);
    EXPECT_EQ(Bytes(b), std::string(c.int32, 4));
    EXPECT_EQ(b.Int32Value(0), -2);
}

INSTANTIATE_TEST_SUITE_P(
    ByteOrders, MemoryBlockEndian,
    ::testing::Values(EndianCase{true, "\x34\x12", "\xFE\xFF\xFF\xFF"},
                      EndianCase{false, "\x12\x34", "\xFF\xFF\xFF\xFE"}));

TEST(MemoryBlock, SixteenBitReadSignExtends) {
    MemoryBlock b = BlockOf(std::string("\x00\x80\xFF\x7F", 4));
    // Bytes 00 80 form 0x8000, whose top bit is the sign, hence -32768. The 32-bit read of the
    // same four bytes takes FF 7F as its high half.
    EXPECT_EQ(b.Int16Value(0), -32768);
    EXPECT_EQ(b.Int16Value(2), 0x7FFF);
    EXPECT_EQ(b.Int32Value(0), 0x7FFF8000);
}

TEST(MemoryBlock, OffsetsAreUnalignedByteOffsets) {
    MemoryBlock b(7);
    // Offset 3 is no multiple of 4, and the value fills bytes 3 to 6, exactly up to the end.
    b.SetInt32Value(3, 0x0A0B0C0D);
    EXPECT_EQ(Bytes(b), std::string("\0\0\0\x0D\x0C\x0B\x0A", 7));
}

struct BoundsCase {
    std::size_t size;
    std::size_t offset;
    int width;  // 2, 4 or -n for a run of n bytes
};

class MemoryBlockBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(MemoryBlockBounds, AccessOutsideRaises) {
    const BoundsCase& c = GetParam();
    MemoryBlock b(c.size);
    const std::string before = Bytes(b);
    switch (c.width) {
        case 2:
            EXPECT_THROW(b.Int16Value(c.offset), OutOfBoundsError);
            EXPECT_THROW(b.SetInt16Value(c.offset, 1), OutOfBoundsError);
            break;
        case 4:
            EXPECT_THROW(b.Int32Value(c.offset), OutOfBoundsError);
            EXPECT_THROW(b.SetInt32Value(c.offset, 1), OutOfBoundsError);
            break;
        default:
            // The negated width is the run's length: -3 writes three bytes, which from offset 2
            // would end at 5 in a block of 4.
            EXPECT_THROW(b.SetBytes(c.offset, std::string(static_cast<std::size_t>(-c.width), 'x')),
                         OutOfBoundsError);
    }
    EXPECT_EQ(Bytes(b), before);  // a refused write changes nothing
}

// Offsets near this limit catch a bounds check that adds before comparing: kHuge + 4 wraps round
// to 3, which would seem to fit in 4 bytes.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryBlockBounds,
    ::testing::Values(BoundsCase{0, 0, -1}, BoundsCase{4, 4, -1}, BoundsCase{4, 3, 2},
                      BoundsCase{4, 1, 4}, BoundsCase{3, 0, 4}, BoundsCase{4, kHuge, 4},
                      BoundsCase{4, kHuge - 1, 2}, BoundsCase{4, 2, -3}, BoundsCase{4, 5, -1}));

TEST(MemoryBlock, LastValidOffsetsWork) {
    MemoryBlock b(4);
    b.SetBytes(3, "\x07");
    EXPECT_EQ(Bytes(b)[3], '\x07');
    b.SetInt16Value(2, 0x0102);
    EXPECT_EQ(b.Int16Value(2), 0x0102);
    b.SetBytes(4, "");  // an empty run at the end fits
    EXPECT_EQ(b.Size(), 4u);
}

TEST(MemoryBlock, OutOfBoundsMessageNamesOffsetAndSize) {
    MemoryBlock b(6);
    try {
        // A read at 5 needs bytes 5 to 8, but the last valid offset is 5, so only its first byte
        // exists.
        b.Int32Value(5);
        FAIL() << "no error";
    } catch (const OutOfBoundsError& e) {
        EXPECT_NE(std::string(e.what()).find("offset 5"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("6 bytes"), std::string::npos) << e.what();
    }
}

TEST(MemoryBlock, BytesRoundTripAndAppend) {
    const std::string raw("\x01\x00\xFF\x7F", 4);
    MemoryBlock b = BlockOf(raw);
    EXPECT_EQ(b.Size(), 4u);
    EXPECT_EQ(Bytes(b), raw);
    b.Append(std::string("\0z", 2));
    EXPECT_EQ(Bytes(b), raw + std::string("\0z", 2));
    b.SetBytes(1, "ab");
    // The literal is split after \x01 because a and b are hex digits and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(Bytes(b), std::string("\x01" "ab\x7F\0z", 6));
}

}  // namespace
