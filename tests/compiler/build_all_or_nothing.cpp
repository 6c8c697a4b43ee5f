// Build end to end on synthetic scenarios in a scratch folder: the round trip through the
// loader, every refusal, and injected file-system failures, with both files compared byte for
// byte and the state compared whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "compiler/Build.h"
#include "platform/Errors.h"
#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"
#include "support/ScenarioOnDisk.h"
#include "support/WorkedExample.h"
#include "support/WorkedNodes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Hex;
using testsupport::ReadFile;
using testsupport::kWorkedInput;

// The locations straddle 0x2400, where Build inserts its bytes. 0x2400 and 0x2500 lie at or past
// that point and must move; 0x1000 and 0x23FF lie before it, the latter by one byte, and must keep
// their text. No entry has the Location 0x4a0, so a successful Build also has to append one.
constexpr const char* kCompanion =
    "<scenario><Dependency><Tagclass>bitm</Tagclass><Location>0x2400</Location>"
    "<Filename>a</Filename></Dependency><Dependency><Location>0x1000</Location></Dependency>"
    "<Reflexive><Location>0x2500</Location><Translation>0x23FF</Translation>"
    "<ChunkCount>2</ChunkCount></Reflexive></scenario>";

using testsupport::Snapshot;

// A scenario written to a scratch folder and loaded into a fresh state; its companion kCompanion.
struct Scenario : testsupport::ScenarioOnDisk {
    // With the default spec the tests rely on this layout: a file of 0x3000 bytes, syntax data at
    // 0x600, and script string data from 0x2000 up to 0x2400. The literal offsets further down are
    // derived from it, so a change to those defaults shifts them all.
    explicit Scenario(const testsupport::MetaSpec& spec = {}, const std::string& xml = kCompanion)
        : ScenarioOnDisk(spec, xml) {}
};

// Runs Build expecting a platform::Error whose message contains the text in named, then checks
// that both files and the state are as they were just before the call. An exception of another
// type is not caught here and fails the test.
void ExpectRefused(Scenario& s, const std::string& what, const std::string& named,
                   std::string_view input = kWorkedInput) {
    // Taken after the caller has tampered with the files, so the comparison is against the
    // tampered bytes and not the ones first written.
    const Snapshot before(s);
    try {
        compiler::Build(s.state, input);
        // ADD_FAILURE records the failure without leaving the function, so the comparison below
        // still runs and shows what an unexpected success changed.
        ADD_FAILURE() << what << ": Build succeeded";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << what << ": " << e.what();
    }
    before.ExpectUnchanged(s, what);
}

// Checks one successful Build from three sides: the bytes on disk, the state Build leaves in
// memory, and what the loader makes of the file when it starts from an empty state.
TEST(Build, RoundTripThroughTheLoader) {
    Scenario s;
    const std::string oldMeta = ReadFile(s.files.meta);
    ASSERT_EQ(compiler::Build(s.state, kWorkedInput), "done!");

    const std::string meta = ReadFile(s.files.meta);
    // The file grows by 0x68 bytes, from 0x3000: 12 bytes of script texts plus one 92-byte script
    // record.
    ASSERT_EQ(meta.size(), 0x3068u);
    // The string data size, little-endian: 0x400 before the Build plus 12 bytes of texts gives
    // 0x40C.
    EXPECT_EQ(meta.substr(0x488, 4), Hex("0C 04 00 00"));
    // The scripts count, 1, followed by the scripts pointer. The texts end at 0x2400 + 12 =
    // 0x240C, where the record starts, and the pointer stores that offset plus 0x400000.
    EXPECT_EQ(meta.substr(0x49C, 8), Hex("01 00 00 00 0C 24 40 00"));
    // The syntax head sits 0x2E bytes into the syntax data, so at 0x62E, and ends where the nodes
    // begin at 0x638. Its third 16-bit value, 0xE37C, is -7300 as a signed number, one below the
    // CurrentSyntaxNumber expected further down.
    EXPECT_EQ(meta.substr(0x62E, 10), Hex("09 00 05 00 7C E3 00 00 00 00"));
    // What followed the insertion point must reappear unaltered, 0x68 bytes later.
    EXPECT_EQ(meta.substr(0x2468), oldMeta.substr(0x2400));
    EXPECT_EQ(meta.substr(0, 0x488), oldMeta.substr(0, 0x488));

    // The companion XML records the move and the new scripts list; nothing else changed.
    EXPECT_EQ(ReadFile(s.files.xml),
              "<scenario><Dependency><Tagclass>bitm</Tagclass><Location>0x2468</Location>"
              "<Filename>a</Filename></Dependency><Dependency><Location>0x1000</Location>"
              "</Dependency><Reflexive><Location>0x2568</Location><Translation>0x23FF"
              "</Translation><ChunkCount>2</ChunkCount></Reflexive>\n\t<Reflexive>\n\t\t<Location>"
              "0x4a0</Location>\n\t\t<Translation>0x240C</Translation>\n\t\t<ChunkCount>1"
              "</ChunkCount>\n\t</Reflexive>\n</scenario>");

    // The build state advanced.
    EXPECT_EQ(s.state.CurrentSyntaxNumber, -7299);
    EXPECT_EQ(s.state.RealSyn, 5);
    EXPECT_EQ(s.state.LengthIntoStrings, 12);
    EXPECT_EQ(s.state.StrBlock.Bytes(), testsupport::kWorkedTexts);
    // Ten nodes of 20 bytes each. The next check ties the block in memory to the same 200 bytes in
    // the file, from 0x638.
    EXPECT_EQ(s.state.SyntaxBlock.Size(), 200u);
    EXPECT_EQ(s.state.SyntaxBlock.Bytes(), meta.substr(0x638, 200));

    // A separate state makes sure that what is checked from here on comes from the file and not
    // from anything Build left in memory.
    scenario::ScenarioState fresh;
    scenario::LoadScenario(fresh, platform::FolderItem(s.files.meta));
    ASSERT_EQ(fresh.SyntaxCache.size(), 10u);
    testsupport::ExpectWorkedNodes(fresh.SyntaxCache, 0x2000, 0x638);
    EXPECT_EQ(fresh.SyntaxByIdent.at(-7305), 4);
    EXPECT_EQ(fresh.SyntaxByIdent.at(0), 9);
    EXPECT_EQ(fresh.LengthIntoStrings, 12);
    ASSERT_EQ(fresh.ScriptHeaderCache.size(), 1u);
    const scenario::ScriptHeader& h = fresh.ScriptHeaderCache[0];
    EXPECT_EQ(h.Name, "x");
    EXPECT_EQ(h.Type, 1);
    EXPECT_EQ(h.ReturnType, 4);
    EXPECT_EQ(h.ExpPointer, -7302);
    // The loader has to turn the stored pointer 0x40240C back into the file offset 0x240C.
    EXPECT_EQ(h.Offset, 0x240C);
}

// Each case moves one layout value just past a limit, and the message must name the offending
// number, which shows that the intended check refused it.
TEST(Build, RefusesOutsideTheRewritePreconditions) {
    struct Case {
        const char* what;
        testsupport::MetaSpec spec;
        const char* named;
    };
    std::vector<Case> cases(3);
    cases[0] = {"syntax head in the main block", {}, "0x5AF"};
    // The head would start at 0x581 + 0x2E = 0x5AF, which is still inside the main block.
    cases[0].spec.syntaxData = 0x581;
    cases[1] = {"records reach the script texts", {}, "0x2001"};
    // The nodes start 0x38 bytes into the syntax data and take 200 (0xC8) bytes, so they would end
    // at 0x1F01 + 0x38 + 0xC8 = 0x2001, one byte into the script texts at 0x2000.
    cases[1].spec.syntaxData = 0x1F01;
    cases[2] = {"syntax data area too small", {}, "0xFF"};
    // The worked example needs 0x38 + 0xC8 = 0x100 bytes of syntax data, so 0xFF is one byte
    // short.
    cases[2].spec.syntaxDataSize = 0xFF;
    for (const Case& c : cases) {
        Scenario s(c.spec);
        ExpectRefused(s, c.what, c.named);
    }
}

TEST(Build, RefusesAFileChangedSinceTheLoad) {
    Scenario s;
    std::string meta = ReadFile(s.files.meta);
    meta.replace(0x488, 4, Hex("0C 04 00 00"));  // as if another run had built into it
    testsupport::WriteFile(s.files.meta, meta);
    ExpectRefused(s, "stale size field", "load the file again");

    Scenario t;
    meta = ReadFile(t.files.meta);
    // The count at 0x30 is not among the fields compared with the loaded state, so this refusal
    // comes from a check of the value itself and has a message of its own.
    meta.replace(0x30, 4, Hex("00 00 00 00"));
    testsupport::WriteFile(t.files.meta, meta);
    ExpectRefused(t, "anchor count now 0", "below 1");
}

// A meta file that ends before the last main-block field Build compares and rewrites (the
// scripts pointer, up to 0x4A4) is refused for its length, not as changed.
TEST(Build, RefusesAMetaFileTooShortForItsFields) {
    // The lengths cover an empty file, one cut well before the fields, and one that lacks just the
    // last byte of the scripts pointer, which occupies 0x4A0 to 0x4A3.
    const struct {
        std::size_t length;
        const char* size;
    } cases[] = {{0, "0x0"}, {0x100, "0x100"}, {0x4A3, "0x4A3"}};
    for (const auto& c : cases) {
        Scenario s;
        testsupport::WriteFile(s.files.meta, ReadFile(s.files.meta).substr(0, c.length));
        ExpectRefused(s, c.size,
                      std::string("the meta file \"map.scnr.meta\" is ") + c.size +
                          " bytes long, shorter than the 0x4A4 bytes Build reads and writes");
    }
}

// "Changed since it was loaded" names a compared field that changed on disk, and nothing else
// makes Build say so.
TEST(Build, SaysChangedOnlyWhenAComparedFieldChanged) {
    for (const uint32_t at : {0x34u, 0x474u, 0x480u, 0x488u, 0x494u, 0x49Cu, 0x4A0u}) {
        Scenario s;
        std::string meta = ReadFile(s.files.meta);
        // Adding 4 to the lowest byte changes the field whatever it held, even if the byte wraps
        // around. One field is altered per pass, so the offset in the message can only come from
        // that field.
        meta[at] = static_cast<char>(meta[at] + 4);
        testsupport::WriteFile(s.files.meta, meta);
        char named[64];
        std::snprintf(named, sizeof named,
                      "has changed since it was loaded: the field at 0x%X", at);
        ExpectRefused(s, named, named);
    }
    {
        // At 0x500 bytes the file still holds the compared fields but has lost its string data.
        // Both complaints would apply, and the changed field must be the one reported.
        Scenario s;  // shrunk into its main block, with a compared field changed too
        std::string meta = ReadFile(s.files.meta).substr(0, 0x500);
        meta.replace(0x488, 4, Hex("0C 04 00 00"));
        testsupport::WriteFile(s.files.meta, meta);
        ExpectRefused(s, "shrunk and changed", "changed since it was loaded: the field at 0x488");
    }

    // Like ExpectRefused, but the message must also not contain the word "changed", since in these
    // cases the compared fields still match the loaded state.
    const auto refusedWithout = [](Scenario& s, const char* what, const std::string& named) {
        const Snapshot before(s);
        try {
            compiler::Build(s.state, kWorkedInput);
            ADD_FAILURE() << what << ": Build succeeded";
        } catch (const platform::Error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(named), std::string::npos) << what << ": " << msg;
            EXPECT_EQ(msg.find("changed"), std::string::npos) << what << ": " << msg;
        }
        before.ExpectUnchanged(s, what);
    };
    {
        Scenario s;  // shrunk into its main block, every compared field intact
        testsupport::WriteFile(s.files.meta, ReadFile(s.files.meta).substr(0, 0x500));
        refusedWithout(s, "shrunk", "the script string data ends at 0x2400, past the end of the "
                                    "file at 0x500");
    }
    {
        // Loaded as it is, shorter than the main block: refused on every Build for where its
        // syntax head lies.
        testsupport::MetaSpec spec;
        // The head would be written from 0x400 + 0x2E = 0x42E. Building twice shows that the first
        // refusal leaves nothing behind that would alter the second one's message.
        spec.fileSize = 0x4B0;
        spec.syntaxData = 0x400;
        Scenario s(spec);
        for (int build = 0; build < 2; ++build) {
            refusedWithout(s, "short at load", "the syntax data at 0x400 would have its head "
                                               "written from 0x42E, inside the main block");
        }
    }

    // Changes outside the compared fields: Build goes ahead.
    const struct {
        const char* what;
        void (*change)(std::string&);
    } untouched[] = {
        {"globals count", [](std::string& m) { m.replace(0x4A8, 4, Hex("05 00 00 00")); }},
        {"main block past the scripts pointer", [](std::string& m) { m[0x4A4] = '\x7F'; }},
        {"bytes appended", [](std::string& m) { m += "more"; }},
        {"tail cut short", [](std::string& m) { m.resize(0x2800); }},
    };
    for (const auto& c : untouched) {
        Scenario s;
        std::string meta = ReadFile(s.files.meta);
        c.change(meta);
        testsupport::WriteFile(s.files.meta, meta);
        EXPECT_EQ(compiler::Build(s.state, kWorkedInput), "done!") << c.what;
    }
}

TEST(Build, RefusesABadCompanionXml) {
    struct Case {
        const char* what;
        const char* xml;
        const char* named;
    };
    // Where a position is given it counts from 1 and points at the start tag of the field:
    // "<s><Dependency>" is 15 characters, so its Location is at column 16. In the last case 0x4a0
    // marks the scripts list, whose empty Translation is refused even though Build would set that
    // value itself.
    const Case cases[] = {
        {"malformed", "<scenario><Dependency><Location>0x10</Location></scenario>", "map.scnr.xml"},
        {"empty file", "", "map.scnr.xml"},
        {"Location without text", "<s><Dependency><Location/></Dependency></s>",
         "its Location at line 1, column 16 has no text"},
        {"Translation without text",
         "<s><Reflexive><Location>0x10</Location><Translation></Translation></Reflexive></s>",
         "its Translation at line 1, column 40 has no text"},
        {"value too large to move", "<s><Dependency><Location>1e30</Location></Dependency></s>",
         "1e30"},
        {"no root element", "<!-- only a comment -->", "map.scnr.xml"},
        {"text without text node named",
         "<s><Reflexive><Location>0x4a0</Location><Translation/></Reflexive></s>",
         "\"map.scnr.xml\" cannot be updated"},
    };
    for (const Case& c : cases) {
        Scenario s({}, c.xml);
        ExpectRefused(s, c.what, c.named);
    }
    // ExpectRefused would compare the companion's content, but here the point is that it stays
    // absent, so the checks are written out. Only IoError is caught, which makes the kind of error
    // part of the test.
    Scenario missing;
    fs::remove(missing.files.xml);
    const std::string meta = ReadFile(missing.files.meta);
    const scenario::ScenarioState state = missing.state;
    // A companion that cannot be opened is a failure naming it, before anything is written.
    try {
        compiler::Build(missing.state, kWorkedInput);
        ADD_FAILURE() << "built without a companion";
    } catch (const platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open \"" + missing.files.xml.string() + "\""),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(missing.files.meta), meta);
    EXPECT_FALSE(fs::exists(missing.files.xml));
    EXPECT_TRUE(missing.state == state);
}

TEST(Build, RefusesFilesTheUserMayNotWrite) {
    for (const bool metaReadOnly : {true, false}) {
        Scenario s;
        const fs::path& target = metaReadOnly ? s.files.meta : s.files.xml;
        // This replaces the whole permission set, leaving read access alone, on one of the two
        // files per pass. The other file stays writable and must still not be touched.
        fs::permissions(target,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        ExpectRefused(s, metaReadOnly ? "read-only meta" : "read-only xml",
                      target.filename().string());
        // Some platforms refuse to delete a read-only file, so write access is given back before
        // the scenario goes out of scope.
        fs::permissions(target, fs::perms::owner_all);
    }
}

TEST(Build, RefusesAFolderThatCannotTakeATemporaryFile) {
    Scenario s;
    platform::FaultyFileSystem seam(platform::RealFileSystem());
    // The first attempt to create a temporary file fails. The message must name the folder, since
    // that is what the user has to put right.
    seam.failCreateTemporary = 1;
    const Snapshot before(s);
    try {
        compiler::Build(s.state, kWorkedInput, seam);
        ADD_FAILURE() << "Build succeeded";
    } catch (const platform::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find(s.dir.Path().string()), std::string::npos) << e.what();
    }
    before.ExpectUnchanged(s, "temporary file refused");
}

TEST(Build, RefusesWithoutAScenarioAndASecondBuild) {
    scenario::ScenarioState empty;
    const scenario::ScenarioState before = empty;
    EXPECT_THROW(compiler::Build(empty, kWorkedInput), platform::Error);
    EXPECT_TRUE(empty == before);

    Scenario s;
    ASSERT_EQ(compiler::Build(s.state, kWorkedInput), "done!");
    // The snapshot inside ExpectRefused is taken after the first Build, so the second one must
    // leave that result in place and not add the script again.
    ExpectRefused(s, "second Build", "Build");
}

TEST(Build, FollowsASymbolicLinkToTheMetaFile) {
    Scenario s;
    testsupport::TempDir elsewhere;
    const fs::path real = elsewhere.Path() / "real.scnr.meta";
    fs::rename(s.files.meta, real);
    // The meta path is now a link into another folder. Renaming a new file over that path would
    // replace the link and leave the real file as it was, so both the link and the size of its
    // target are checked.
    fs::create_symlink(real, s.files.meta);
    ASSERT_EQ(compiler::Build(s.state, kWorkedInput), "done!");
    EXPECT_TRUE(fs::is_symlink(s.files.meta));
    EXPECT_EQ(ReadFile(real).size(), 0x3068u);
}

// The real file system with reads of the meta file or the companion XML made to fail.
class FailingReads : public platform::FaultyFileSystem {
public:
    FailingReads() : FaultyFileSystem(platform::RealFileSystem()) {}
    // Number of the read call that fails, counted from 1. Zero fails none, because the counter is
    // raised before it is compared.
    int failRead = 0;
    int readCalls = 0;
    std::string ReadAll(const fs::path& file) override {
        Count(file);
        return FaultyFileSystem::ReadAll(file);
    }
    std::string Read(const fs::path& file, uint64_t offset, std::size_t length) override {
        Count(file);
        return FaultyFileSystem::Read(file, offset, length);
    }

private:
    void Count(const fs::path& file) {
        // Read and ReadAll share this counter, so the number refers to their combined order. The
        // throw comes before the real read, and later calls go through again.
        if (++readCalls == failRead) throw platform::IoError("injected read failure: " + file.string());
    }
};

// The meta file is read only up to its script string data; the rest goes from file to file.
TEST(Build, ReadsTheMetaFileOnlyBeforeItsScriptStringData) {
    // Records the ranges and whole-file reads Build asks for, then passes them on, so the Build
    // itself runs as usual.
    struct Reads final : platform::FaultyFileSystem {
        Reads() : FaultyFileSystem(platform::RealFileSystem()) {}
        std::vector<std::pair<uint64_t, std::size_t>> ranges;
        std::vector<std::string> whole;
        std::string Read(const fs::path& file, uint64_t offset, std::size_t length) override {
            ranges.emplace_back(offset, length);
            return FaultyFileSystem::Read(file, offset, length);
        }
        std::string ReadAll(const fs::path& file) override {
            whole.push_back(file.filename().string());
            return FaultyFileSystem::ReadAll(file);
        }
    } seam;
    Scenario s;
    const std::string old = ReadFile(s.files.meta);
    ASSERT_EQ(compiler::Build(s.state, kWorkedInput, seam), "done!");
    // A single read from 0 to 0x2000, where the script string data begins. The last check of the
    // test shows that the part not read this way still arrives at its moved place.
    EXPECT_EQ(seam.ranges, (std::vector<std::pair<uint64_t, std::size_t>>{{0, 0x2000}}));
    EXPECT_EQ(seam.whole, std::vector<std::string>{"map.scnr.xml"});
    EXPECT_EQ(ReadFile(s.files.meta).substr(0x2468), old.substr(0x2400));
}

TEST(Build, InjectedFailuresLeaveBothFilesAndTheState) {
    // Pairs a call's failure setting with its counter through pointers to members, so that one
    // loop can drive all the operations.
    struct Op {
        const char* name;
        int platform::FaultyFileSystem::*fail;
        int platform::FaultyFileSystem::*calls;
        bool mayRecover;  // a fallback may carry the Build through
    };
    using F = platform::FaultyFileSystem;
    const Op ops[] = {
        {"CreateTemporary", &F::failCreateTemporary, &F::createTemporaryCalls, false},
        {"Write", &F::failWrite, &F::writeCalls, false},
        {"Flush", &F::failFlush, &F::flushCalls, false},
        {"FlushFolder", &F::failFlushFolder, &F::flushFolderCalls, true},
        {"Rename", &F::failRename, &F::renameCalls, false},
        {"Link", &F::failLink, &F::linkCalls, true},
    };
    // With no failure set, this run only counts how often Build makes each call. Those counts
    // bound the loop below, so it follows along if Build starts making more calls.
    FailingReads counting;
    {
        Scenario s;
        ASSERT_EQ(compiler::Build(s.state, kWorkedInput, counting), "done!");
    }
    EXPECT_EQ(counting.readCalls, 2);  // one read of each file
    EXPECT_GE(counting.writeCalls, 2);
    EXPECT_GE(counting.renameCalls, 2);
    for (const Op& op : ops) {
        // Fails the first call of this kind, then the second, and so on, with fresh files and a
        // fresh seam each time. A failure late in the sequence, such as the last rename, may come
        // after one file has been replaced, and the snapshot then requires its old content back.
        for (int k = 1; k <= counting.*op.calls; ++k) {
            Scenario s;
            const Snapshot before(s);
            FailingReads seam;
            seam.*op.fail = k;
            const std::string what = std::string(op.name) + " #" + std::to_string(k);
            bool built = false;
            try {
                built = compiler::Build(s.state, kWorkedInput, seam) == "done!";
            } catch (const platform::Error& e) {
                // A failed Build must not carry the success text in its error message.
                EXPECT_EQ(std::string(e.what()).find("done!"), std::string::npos) << what;
            }
            // A Build that got through by a fallback must have produced the full 0x3068 bytes. If
            // it failed instead, a recoverable operation is held to the same unchanged check as
            // the others.
            if (built && op.mayRecover) {
                EXPECT_EQ(ReadFile(s.files.meta).size(), 0x3068u) << what;
                continue;
            }
            EXPECT_FALSE(built) << what;
            before.ExpectUnchanged(s, what);
        }
    }
    // The two passes match the two reads counted above, one for each file.
    for (int k = 1; k <= 2; ++k) {
        Scenario s;
        const Snapshot before(s);
        FailingReads seam;
        seam.failRead = k;
        EXPECT_THROW(compiler::Build(s.state, kWorkedInput, seam), platform::Error)
            << "read #" << k;
        before.ExpectUnchanged(s, "read #" + std::to_string(k));
    }
}

}  // namespace
