/*
 * Checks the platform layer's binary stream, folder item and file type registry. The parameterised
 * stream tests run twice, over a memory block and over a file in a scratch folder, so both
 * backends must give the same values, positions and errors. Behaviour tied to one backend, such as
 * a message with the file's path or a stream opened without write access, has its own tests. The
 * file type test empties the global registry before and after itself, so its entry does not reach
 * other tests.
 */
#include "platform/BinaryStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <string>

#include "Scratch.h"
#include "platform/Errors.h"
#include "platform/FileType.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "support/Bytes.h"

using namespace platform;
using platform_test::Scratch;
using platform_test::Slurp;

namespace {

// Gives an empty text on success and a sentence with both strings otherwise, so a failed
// EXPECT_EQ(Contains(...), "") shows what was searched.
std::string Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos ? "" : "\"" + haystack + "\" lacks \"" + needle + "\"";
}

// The same checks run over a memory block ("memory") and over a file ("file").
class BinaryStreamBoth : public ::testing::TestWithParam<std::string> {
protected:
    // A stream over the bytes; Contents() gives the bytes after the stream is closed.
    BinaryStream Open(const std::string& bytes) {
        // The stream works on the fixture's own block, so Contents() can read from it what the
        // stream wrote. Any parameter other than "memory" takes the file branch.
        if (GetParam() == "memory") {
            block = testsupport::BlockOf(bytes);
            return BinaryStream(block);
        }
        path = scratch.Put("f.bin", bytes);
        return FolderItem(path).OpenAsBinaryFile(true);
    }
    // The file is read from disk apart from the stream, so a test closes the stream first.
    std::string Contents() const {
        return GetParam() == "memory" ? std::string(block.Bytes()) : Slurp(path);
    }

    Scratch scratch;
    MemoryBlock block;
    std::filesystem::path path;
};

// The 14 bytes are one Int8, one Int16, one Int32, one Single and three letters: 1 + 2 + 4 + 4 =
// 11 is the position before "abc". The literal is split there because a hex escape would take the
// letters a, b and c as further digits.
TEST_P(BinaryStreamBoth, ReadsTypedValuesInBothByteOrders) {
    BinaryStream s = Open(std::string("\x81\x34\x12\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F" "abc", 14));
    EXPECT_EQ(s.Length(), 14u);
    EXPECT_TRUE(s.LittleEndian());
    EXPECT_EQ(s.ReadInt8(), -127);
    EXPECT_EQ(s.ReadInt16(), 0x1234);
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadSingle(), 1.5f);
    EXPECT_EQ(s.Position(), 11u);
    EXPECT_EQ(s.Read(3), "abc");
    EXPECT_EQ(s.Read(0), "");
    // The byte order can change in mid-stream and holds for later reads: 34 12 at position 1 was
    // 0x1234 and now reads as 0x3412.
    s.SetLittleEndian(false);
    s.SetPosition(1);
    EXPECT_EQ(s.ReadInt16(), 0x3412);
    EXPECT_EQ(s.ReadInt32(), static_cast<int32_t>(0xFEFFFFFF));
    s.SetPosition(7);
    EXPECT_EQ(s.ReadSingle(), std::bit_cast<float>(0x0000C03Fu));
}

// Byte 0 is skipped and must keep its 0x55. The Int16 fills 1 to 2, the Int8 3 and the big-endian
// Int32 4 to 7, which ends exactly at the old length of 8. "xy" and the Single then add 2 + 4
// bytes, giving 14.
TEST_P(BinaryStreamBoth, WritesTypedValuesAndRuns) {
    BinaryStream s = Open(std::string(8, '\x55'));
    s.SetPosition(1);
    s.WriteInt16(0x1234);
    s.WriteInt8(-1);
    s.SetLittleEndian(false);
    s.WriteInt32(0x0A0B0C0D);
    EXPECT_EQ(s.Position(), 8u);
    s.Write("xy");  // past the end: the stream grows
    s.SetLittleEndian(true);
    s.WriteSingle(-2.0f);
    EXPECT_EQ(s.Length(), 14u);
    s.Close();
    EXPECT_EQ(Contents(), std::string("\x55\x34\x12\xFF\x0A\x0B\x0C\x0D" "xy\x00\x00\x00\xC0", 14));
}

TEST_P(BinaryStreamBoth, ReadPastEndRaisesNamingThePositionAndKeepsIt) {
    BinaryStream s = Open("abcdef");
    struct Case {
        uint64_t position;
        std::function<void(BinaryStream&)> op;
        const char* count;
    };
    // Each read goes past the six bytes: at the end, across it by one or more bytes, or from far
    // beyond it. The 2^40 byte request has to fail as out of bounds, not as a failed allocation,
    // and the position 2^62 must not upset the bounds check.
    const Case cases[] = {
        {6, [](BinaryStream& x) { x.ReadInt8(); }, "1 byte"},
        {5, [](BinaryStream& x) { x.ReadInt16(); }, "2 byte"},
        {3, [](BinaryStream& x) { x.ReadInt32(); }, "4 byte"},
        {4, [](BinaryStream& x) { x.ReadSingle(); }, "4 byte"},
        {2, [](BinaryStream& x) { x.Read(5); }, "5 byte"},
        {0, [](BinaryStream& x) { x.Read(std::size_t{1} << 40); }, "1099511627776 byte"},
        {100, [](BinaryStream& x) { x.ReadInt8(); }, "1 byte"},
        {uint64_t{1} << 62, [](BinaryStream& x) { x.ReadInt32(); }, "4 byte"},
    };
    for (const Case& c : cases) {
        // Moving past the end is allowed; only the read that follows raises. This call stands
        // outside the try block, so an error from it would fail the test.
        s.SetPosition(c.position);
        try {
            c.op(s);
            ADD_FAILURE() << "no error at " << c.position;
        } catch (const OutOfBoundsError& e) {
            const std::string m = e.what();
            EXPECT_EQ(Contains(m, "position " + std::to_string(c.position)), "");
            EXPECT_EQ(Contains(m, c.count), "");
            EXPECT_EQ(Contains(m, "length 6"), "");
        }
        EXPECT_EQ(s.Position(), c.position);
    }
    // The failed reads leave the stream usable. Bytes 4 and 5 are 'e' (0x65) and 'f' (0x66), so
    // little-endian gives 0x6665.
    s.SetPosition(4);
    EXPECT_EQ(s.ReadInt16(), 0x6665);  // the last bytes still read
}

INSTANTIATE_TEST_SUITE_P(Backends, BinaryStreamBoth,
                         ::testing::Values("memory", "file"),
                         [](const auto& info) { return info.param; });

TEST(BinaryStreamFile, PastEndMessageNamesTheFile) {
    Scratch scratch;
    const auto path = scratch.Put("short.scnr.meta", "ab");
    BinaryStream s = BinaryStream::OpenFile(path, false);
    s.SetPosition(1);
    try {
        s.ReadInt32();
        FAIL();
    } catch (const OutOfBoundsError& e) {
        EXPECT_EQ(Contains(e.what(), path.string()), "");
    }
}

// The search is case-sensitive, so the reasons must appear in lower case as written here.
TEST(BinaryStreamFile, OpenFailuresNameTheFileAndTheReason) {
    Scratch scratch;
    const auto missing = scratch.Path() / "nothing.scnr.meta";
    try {
        BinaryStream::OpenFile(missing, false);
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(Contains(e.what(), missing.string()), "");
        EXPECT_EQ(Contains(e.what(), "no such file or directory"), "");
    }
    // On POSIX systems a folder can be opened for reading without an error, so a failed open call
    // alone would not bring out this refusal.
    try {
        FolderItem(scratch.Path()).OpenAsBinaryFile(false);
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(Contains(e.what(), scratch.Path().string()), "");
        EXPECT_EQ(Contains(e.what(), "is a directory"), "");
    }
}

TEST(BinaryStreamFile, ReadOnlyStreamRefusesWrites) {
    Scratch scratch;
    const auto path = scratch.Put("r.bin", "abcd");
    BinaryStream s = BinaryStream::OpenFile(path, false);
    EXPECT_THROW(s.WriteInt32(1), IoError);
    s.Close();
    // A closed stream raises IoError, not the OutOfBoundsError of a read past the end.
    EXPECT_THROW(s.ReadInt8(), IoError);
    EXPECT_EQ(Slurp(path), "abcd");
}

// Two bytes are there and the write goes to position 5, so bytes 2 to 4 become zero and the file
// is six bytes long. The explicit length 6 is needed because a string built from the bare literal
// would stop at its first zero.
TEST(BinaryStreamFile, WriteFarPastEndLeavesZeroGap) {
    Scratch scratch;
    const auto path = scratch.Put("g.bin", "ab");
    BinaryStream s = BinaryStream::OpenFile(path, true);
    s.SetPosition(5);
    s.WriteInt8(7);
    s.Close();
    EXPECT_EQ(Slurp(path), std::string("ab\0\0\0\x07", 6));
}

// The block is compared while the stream is still open: a write must reach the block at once,
// without Close().
TEST(BinaryStreamMemory, WritePastEndGrowsBlockWithZeros) {
    MemoryBlock b;
    BinaryStream s(b);
    s.SetPosition(3);
    s.WriteInt16(0x0102);
    EXPECT_EQ(std::string(b.Bytes()), std::string("\0\0\0\x02\x01", 5));
}

TEST(FolderItem, NameParentChild) {
    const FolderItem f("/data/maps/level.scnr.meta");
    EXPECT_EQ(f.Name(), "level.scnr.meta");
    EXPECT_EQ(f.Parent().Path(), "/data/maps");
    EXPECT_EQ(f.Parent().Name(), "maps");
    EXPECT_EQ(f.Parent().Child("level.scnr.xml").Path(), "/data/maps/level.scnr.xml");
    // A trailing slash must not count as an empty last name, which is how std::filesystem::path
    // itself would split "/data/maps/".
    EXPECT_EQ(FolderItem("/data/maps/").Name(), "maps");
    EXPECT_EQ(FolderItem("/data/maps/").Parent().Path(), "/data");
}

TEST(FolderItem, Exists) {
    Scratch scratch;
    const auto p = scratch.Put("x", "");
    EXPECT_TRUE(FolderItem(p).Exists());
    EXPECT_TRUE(FolderItem(scratch.Path()).Exists());
    EXPECT_FALSE(FolderItem(scratch.Path() / "y").Exists());
}

// Setting the fields registers nothing; the first ToText() does, and the second must not add
// another entry. The ASSERT on the size protects the index 0 below it.
TEST(FileType, RegistersOnceOnFirstConversionToText) {
    ClearFileTypeRegistry();
    FileType t;
    t.Name = "scnr";
    t.Extensions = ".scnr.meta";
    t.MacType = "???";
    t.MacCreator = "???";
    EXPECT_FALSE(t.Registered());
    EXPECT_TRUE(RegisteredFileTypes().empty());
    EXPECT_EQ(t.ToText(), "scnr");
    EXPECT_EQ(t.ToText(), "scnr");
    EXPECT_TRUE(t.Registered());
    ASSERT_EQ(RegisteredFileTypes().size(), 1u);
    const RegisteredFileType& r = RegisteredFileTypes()[0];
    EXPECT_EQ(r.name, "scnr");
    EXPECT_EQ(r.extension, ".scnr.meta");
    EXPECT_EQ(r.type, "???");
    EXPECT_EQ(r.creator, "???");
    ClearFileTypeRegistry();
    EXPECT_TRUE(RegisteredFileTypes().empty());
}

// The extension is compared with the end of the name, ignoring case. A name that is only the
// extension matches, while "meta", shorter than the extension, does not.
TEST(FileType, MatchesItsExtension) {
    FileType t;
    t.Extensions = ".scnr.meta";
    EXPECT_TRUE(t.Matches("a.scnr.meta"));
    EXPECT_TRUE(t.Matches("A.SCNR.META"));
    EXPECT_TRUE(t.Matches(".scnr.meta"));
    EXPECT_FALSE(t.Matches("a.scnr.xml"));
    EXPECT_FALSE(t.Matches("a.scnr.meta.bak"));
    EXPECT_FALSE(t.Matches("meta"));
}

}  // namespace
