// Files the loader refuses: each leaves the whole state, ScnrMeta and ScnrXml included, exactly
// as it was, and the message names the file and what was out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LoaderTesting.h"
#include "platform/Errors.h"
#include "platform/FileReplace.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"
#include "support/WorkedExample.h"

namespace {

using scenario::ScenarioState;
using testsupport::BuildMeta;
using testsupport::MetaSpec;
using testsupport::Patched;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::SameText;
using testsupport::TempDir;

// Carries identity -7303 and value 30, so using it for two slots gives two nodes that share one
// SyntaxByIdent entry.
constexpr const char* kValueNode = testsupport::kWorkedValueRecord;

// A state that already holds a scenario and build progress, so that any change shows.
ScenarioState LoadedState() {
    // A refused load is compared with this state as a whole, so the caches, maps, reflexives and
    // blocks all need content: a loader that cleared something before it checked the file would go
    // unnoticed on an empty state.
    ScenarioState s;
    MetaSpec spec;
    // Index 1 means two records. Index 0 would load no node at all and leave the cache empty.
    spec.lastSlot = 1;
    spec.syntaxRecords = scenariotest::Records({kValueNode, kValueNode});
    spec.scripts = {{"x", 1, 4, -7302}};
    spec.globals = {{"g", 1, 0, 2}};
    scenariotest::Load(s, spec, "good");
    // These are set after the load because a load writes LengthIntoStrings itself: with the
    // default size field it becomes 0, and an earlier 12 would be lost before any comparison.
    s.CurrentSyntaxNumber = -7299;
    s.LengthIntoStrings = 12;
    s.StrBlock.Append("begin");
    return s;
}

// The bytes are a function, so a file is built when its turn comes and not when the table is.
// ExpectRefused takes the finished bytes as its own argument and reads just what and named from
// here, so a caller may leave the function empty.
struct BadFile {
    const char* what;
    std::function<std::string()> bytes;
    std::vector<std::string> named;  // parts the message must hold, besides the file's name
};

// Several rows sit a single byte or record outside a limit, and named pins down which check
// refused them. The globals count 0x02000000 guards the arithmetic: at 92 bytes a record that is
// 3,087,007,744 bytes, which signed 32 bits would hold as a negative size, so a plain "past the
// end" comparison would let it through.
const std::vector<BadFile>& BadFiles() {
    // An unchanged file is 0x3000 bytes long. A cut at 0x33 leaves three of the four bytes of the
    // count at 0x30, and a cut at 0x4AE leaves two of the four bytes of the pointer at 0x4AC.
    static const std::vector<BadFile> files = {
        {"empty file", [] { return std::string(); }, {"0x30", "0x0 bytes"}},
        {"shorter than the anchor", [] { return BuildMeta({}).substr(0, 0x33); }, {"0x30"}},
        {"truncated after the anchor", [] { return BuildMeta({}).substr(0, 0x40); }, {"0x474", "0x40 bytes"}},
        {"truncated inside the globals pointer", [] { return BuildMeta({}).substr(0, 0x4AE); }, {"0x4AC"}},
        {"anchor count 0", [] { return Patched({}, [](std::string& b) { Put32(b, 0x30, 0); }); },
         {"not a scenario meta file", "0x30", "is 0, below 1"}},
        {"anchor count negative",
         [] { return Patched({}, [](std::string& b) { Put32(b, 0x30, 0x80000000); }); },
         {"not a scenario meta file", "-2147483648, below 1"}},
        {"anchor count 0 in a short file", [] { return Patched({}, [](std::string& b) {
             // Both checks would refuse this file, so the message shows their order: the count at
             // 0x30 is judged before the length needed for the fields further on.
             Put32(b, 0x30, 0);
             b.resize(0x40);
         }); },
         {"not a scenario meta file", "below 1"}},
        {"script header records past the end", [] {
             MetaSpec spec;
             spec.scripts = {{"x", 1, 4, 0}};
             // The record starts at 0x2FD9 and the loader reads 0x28 bytes of it, so the read
             // would end at 0x3001, one byte past the file.
             spec.scriptsOffset = spec.fileSize - 0x27;
             return BuildMeta(spec);
         },
         {"script header records", "0x2FD9", "0x3000 bytes"}},
        {"hostile scripts count",
         [] { return Patched({}, [](std::string& b) { Put32(b, 0x49C, 0x7FFFFFFF); }); },
         {"script header records", "2147483647"}},
        {"scripts list before the file", [] {
             MetaSpec spec;
             spec.scripts = {{"x", 1, 4, 0}};
             spec.scriptsOffset = 0xFFFFFFA4;  // -92
             return BuildMeta(spec);
         },
         {"0xFFFFFFA4"}},
        {"global header records past the end", [] {
             MetaSpec spec;
             spec.globals = {{"a", 1, 0, 2}, {"b", 1, 0, 2}};
             // The first record lies inside the file. The second starts at 0x2FD5, and the 0x2C
             // bytes read from it would end at 0x3001.
             spec.globalsOffset = spec.fileSize - 92 - 0x2B;
             return BuildMeta(spec);
         },
         {"global header records", "2 records"}},
        {"hostile globals count",
         [] { return Patched({}, [](std::string& b) { Put32(b, 0x4A8, 0x01000000); }); },
         {"global header records", "16777216 records"}},
        {"globals count whose records would wrap past 0x7FFFFFFF",
         [] { return Patched({}, [](std::string& b) { Put32(b, 0x4A8, 0x02000000); }); },
         {"global header records", "33554432 records"}},
        {"last slot index outside", [] {
             MetaSpec spec;
             // The index is a 16-bit field at syntax data + 0x2E. Here that is 0x2FFF, so its
             // first byte is the last of the file and its second is missing.
             spec.syntaxData = spec.fileSize - 0x24 - 11;
             return BuildMeta(spec);
         },
         {"last slot index", "0x2FFF"}},
        {"syntax data pointer below the file", [] {
             MetaSpec spec;
             // Adding 0x2E gives 0xFFFFFFFE, which is -2 when signed, so a check against the end
             // of the file alone is not enough.
             spec.syntaxData = 0xFFFFFFD0;
             return BuildMeta(spec);
         },
         {"last slot index", "0xFFFFFFFE"}},
        {"syntax records past the end", [] {
             MetaSpec spec = SameText(2, 0);
             // Records start 0x38 after the syntax data, here at 0x2FD9. Two of 20 bytes end at
             // 0x3001.
             spec.syntaxData = spec.fileSize - 0x38 - 39;
             return BuildMeta(spec);
         },
         {"syntax records", "2 records", "0x3001"}},
        {"largest last slot index in a small file", [] {
             MetaSpec spec;
             // 32768 records of 20 bytes need 0xA0000 bytes, far more than the file has.
             spec.lastSlot = 0x7FFF;
             return BuildMeta(spec);
         },
         {"syntax records", "32768 records"}},
        {"text at the end of the file", [] {
             // ScriptTable 0x2000 + 0x1000 is 0x3000, the length of the file: a text must start on
             // a byte that exists, even if it would be empty.
             MetaSpec spec = SameText(2, 0x1000);
             return BuildMeta(spec);
         },
         {"text of syntax record 0", "0x3000"}},
        {"text before the file",
         [] { return BuildMeta(SameText(2, 0x80000000)); },
         {"text of syntax record 0", "0x80002000"}},
        {"text at position -1", [] {
             MetaSpec spec = SameText(3, 0);
             std::string b = BuildMeta(spec);
             // 0x638 is the first record and 0x0C the text offset within a record. Only the third
             // record is changed, so the first two pass and the message must name record 2.
             Put32(b, 0x638 + 2 * 20 + 0x0C, 0xFFFFDFFF);  // ScriptTable - 0x2001: position -1
             return b;
         },
         {"text of syntax record 2", "0xFFFFFFFF"}},
        {"texts beyond four times the file", [] {
             // Thirteen texts of 0x1000 bytes from ScriptTable to the end: 0xD000 > 4 * 0x3000.
             MetaSpec spec = SameText(13, 0);
             // No zero byte may stop a text early, or the sum would stay under the limit. Twelve
             // texts reach 0xC000 exactly, which is allowed, so the thirteenth, record 12, is the
             // one refused.
             spec.stringData = std::string(0x400, 'A');
             return BuildMeta(spec);
         },
         {"four times", "0xC000", "syntax record 12"}},
    };
    return files;
}

void ExpectRefused(const std::string& bytes, const BadFile& c) {
    ScenarioState state = LoadedState();
    // A full copy, taken before the load, so that the comparison below also covers fields this
    // test doesn't know by name.
    const ScenarioState before = state;
    const auto path = scenariotest::kFolder / "bad.scnr.meta";
    try {
        scenariotest::LoadBytes(state, bytes, "bad");
        ADD_FAILURE() << c.what << ": loaded";
    } catch (const platform::RefusedError& e) {
        // Only RefusedError is caught: an exception of another type leaves the function and fails
        // the test.
        const std::string message = e.what();
        EXPECT_NE(message.find(path.string()), std::string::npos) << c.what << ": " << message;
        for (const std::string& part : c.named) {
            EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
        }
    }
    EXPECT_TRUE(state == before) << c.what;
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(state.ScnrMeta.has_value());
    EXPECT_EQ(state.ScnrMeta->Name(), "good.scnr.meta") << c.what;
}

TEST(LoaderRefuses, BadFilesLeaveTheStateAsItWas) {
    for (const BadFile& c : BadFiles()) ExpectRefused(c.bytes(), c);
}

TEST(LoaderRefuses, TheSameFilesLoadOnceRepaired) {
    // Next to some bad files above, one byte or one text less: the boundary is where the
    // refusal says.
    struct Good {
        const char* what;
        std::string bytes;
    };
    // 12 * 0x1000 is 0xC000, exactly 4 * 0x3000, so the limit itself is still accepted.
    MetaSpec twelve = SameText(12, 0);
    twelve.stringData = std::string(0x400, 'A');
    MetaSpec fits = SameText(2, 0);
    // The records start at 0x2FD8 and their 40 bytes end at 0x3000, one byte less than in the
    // refused file.
    fits.syntaxData = fits.fileSize - 0x38 - 40;
    const Good goods[] = {
        {"exactly four times the file in texts", BuildMeta(twelve)},
        {"syntax records ending on the last byte", BuildMeta(fits)},
        {"text starting on the last byte", BuildMeta(SameText(2, 0xFFF))},
    };
    for (const Good& g : goods) {
        ScenarioState s;
        EXPECT_NO_THROW(scenariotest::LoadBytes(s, g.bytes)) << g.what;
    }
}

TEST(LoaderRefuses, ThousandsOfRecordsInOneLongTextStopEarly) {
    // 32,767 records whose texts all start inside one run of 0x5F000 bytes without a zero byte:
    // read out in full they would copy some 12 GB.
    MetaSpec spec = SameText(32767, 0);
    // The records take 32767 * 20 bytes from 0x638 and end at 0xA0624, so the table has to start
    // above them. From 0xA1000 to the end of the file is 0x5F000 bytes.
    spec.scriptTable = 0xA1000;
    spec.stringData = std::string(0x400, 'B');
    spec.fileSize = 0x100000;
    // The limit is 4 * 0x100000. Ten texts make 3,891,200 bytes and the eleventh passes 4,194,304,
    // so the load can stop there. The builder function stays null because ExpectRefused never
    // calls it.
    const BadFile c{"one long run", nullptr, {"four times", "0x400000"}};
    ExpectRefused(BuildMeta(spec), c);
}

// A file that another program cuts short once the loader has measured it: the reads that come up
// short refuse it, rather than take bytes that are no longer there.
TEST(LoaderRefuses, AFileCutShortWhileItIsRead) {
    class CutAfterMeasuring : public platform::MemoryFileSystem {
    public:
        uint64_t Size(const std::filesystem::path& file) override {
            const uint64_t size = MemoryFileSystem::Size(file);
            // The size is taken first and returned unchanged, so the loader goes on believing in
            // 0x3000 bytes while 0x1000 are left.
            files.at(file).content.resize(0x1000);
            return size;
        }
    };
    ScenarioState state = LoadedState();
    const ScenarioState before = state;
    CutAfterMeasuring fs;
    const platform::FolderItem meta(scenariotest::kFolder / "cut.scnr.meta");
    fs.files[meta.Path()].content = BuildMeta({});
    try {
        scenario::LoadScenario(state, meta, fs);
        ADD_FAILURE() << "loaded";
    } catch (const platform::RefusedError& e) {
        // The whole text is compared, because the reason of the failed read has to survive inside
        // the refusal: 12288 bytes were asked for and 4096 were there.
        EXPECT_EQ(std::string(e.what()),
                  "the file \"/maps/cut.scnr.meta\" cannot be loaded as a scenario: the file changed its "
                  "length while it was read (a read of 12288 byte(s) at position 0 is past the end of the "
                  "file \"/maps/cut.scnr.meta\" (length 4096))");
    }
    EXPECT_TRUE(state == before);
}

TEST(LoaderRefuses, FilesThatCannotBeOpened) {
    // On disk and in memory alike, the message names the file and the system's reason.
    TempDir dir;
    platform::MemoryFileSystem memory;
    const struct {
        std::filesystem::path path;
        // A reference, so the in-memory file system has to outlive the table. It holds no files,
        // which makes its path a missing one.
        platform::FileSystemSeam& fs;
        const char* reason;
    } cases[] = {
        {dir.Path() / "missing.scnr.meta", platform::RealFileSystem(), "no such file or directory"},
        {dir.Path(), platform::RealFileSystem(), "is a directory"},
        {scenariotest::kFolder / "missing.scnr.meta", memory, "no such file or directory"},
    };
    ScenarioState state = LoadedState();
    const ScenarioState before = state;
    for (const auto& c : cases) {
        try {
            scenario::LoadScenario(state, platform::FolderItem(c.path), c.fs);
            // A file that can't be opened is an IoError, not a RefusedError: nothing was read that
            // could be judged.
            ADD_FAILURE() << c.path << " loaded";
        } catch (const platform::IoError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot open the file \"" + c.path.string() + "\": " + c.reason);
        }
        // Checked after each case, as one state serves all of them and a change would otherwise be
        // blamed on a later file.
        EXPECT_TRUE(state == before);
    }
}

}  // namespace
