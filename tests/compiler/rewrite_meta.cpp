// The meta file rewrite on hand-made inputs: a synthetic file laid out here and a CompileResult
// holding the worked example's products.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/Compile.h"
#include "compiler/Math.h"
#include "compiler/Rewrite.h"
#include "platform/Errors.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"
#include "support/WorkedExample.h"

namespace {

using compiler::CompileResult;
using compiler::RewriteMeta;
using testsupport::BlockOf;
using testsupport::Hex;
using testsupport::Put32;
using testsupport::kWorkedRecords;

constexpr int32_t kMagic = 0x00400000;

struct Layout {
    int64_t d = 0x600;            // syntax data offset
    int32_t syntaxSize = 0x1000;  // field at 0x474
    int32_t scriptTable = 0x2000;
    uint32_t fileSize = 0x3000;
    int32_t scriptsCount = 0;
    int32_t scriptsOffset = 0x1800;
};

// A file of recognisable bytes with the fields a load reads, and the state that load gives.
std::string OldMeta(const Layout& l) {
    std::string b(l.fileSize, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    Put32(b, 0x30, 1);
    Put32(b, 0x34, kMagic + 0x5B0);
    Put32(b, 0x474, static_cast<uint32_t>(l.syntaxSize));
    Put32(b, 0x480, static_cast<uint32_t>(l.d) + kMagic);
    Put32(b, 0x488, 0x400);
    Put32(b, 0x494, static_cast<uint32_t>(l.scriptTable) + kMagic);
    Put32(b, 0x49C, static_cast<uint32_t>(l.scriptsCount));
    Put32(b, 0x4A0, static_cast<uint32_t>(l.scriptsOffset) + kMagic);
    return b;
}

scenario::ScenarioState LoadedState(const Layout& l) {
    scenario::ScenarioState s;
    s.ScnrMagic = kMagic;
    s.SyntaxDataSize = l.syntaxSize;
    s.ScriptNode = static_cast<int32_t>(static_cast<uint32_t>(l.d) + 0x24);
    s.ScriptTable = l.scriptTable;
    s.ScriptTableSize = 0x400;
    s.ScriptsReflexive = {l.scriptsCount, l.scriptsOffset};
    return s;
}

// The products of compiling the one-script worked example.
CompileResult WorkedResult() {
    CompileResult r;
    std::string records;
    for (const char* rec : kWorkedRecords) records += Hex(rec);
    r.SyntaxBlock = BlockOf(records);
    r.StrBlock = BlockOf(testsupport::kWorkedTexts);
    r.LengthIntoStrings = 12;
    r.CurrentSyntaxNumber = -7299;
    r.RealSyn = 5;
    r.HeaderRecords.push_back(BlockOf(Hex(testsupport::kWorkedHeader)));
    return r;
}

// A result with texts of length l and one header record; records and counters as given.
CompileResult ResultWithTexts(int32_t l) {
    CompileResult r = WorkedResult();
    std::string texts(static_cast<std::size_t>(l), 'q');
    texts.back() = '\0';
    r.StrBlock = BlockOf(texts);
    r.LengthIntoStrings = l;
    return r;
}

// The new file as Build writes it: the file's first bytes rewritten, then the old file from the
// insertion point on.
struct Rewritten {
    compiler::Insertion at;
    std::string meta;
};
Rewritten Rewrite(const std::string& old, const scenario::ScenarioState& state,
                  const CompileResult& result) {
    compiler::MetaRewrite r =
        RewriteMeta(old.substr(0, compiler::HeadLength(state, old.size())), old.size(), state, result);
    return {r.at, r.Head + old.substr(static_cast<std::size_t>(r.at.InsertOffset))};
}

TEST(RoundToMultiple, Table) {
    struct Case {
        int32_t x, m, want;
    };
    const Case cases[] = {{0, 4, 0},
                          {1, 4, 4},
                          {4, 4, 4},
                          {5, 4, 8},
                          {-5, 4, -4},
                          {10, 3, 12},
                          {13, 4, 16},
                          {16, 4, 16},
                          {2147483644, 4, 2147483644},
                          {-2147483647 - 1, 4, -2147483647 - 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(compiler::Math::RoundToMultiple(c.x, c.m), c.want) << c.x << ", " << c.m;
    }
}

TEST(RewriteMeta, WorkedExampleByteForByte) {
    const Layout l;
    const std::string old = OldMeta(l);
    const Rewritten out = Rewrite(old, LoadedState(l), WorkedResult());

    EXPECT_EQ(out.at.InsertOffset, 0x2400);
    EXPECT_EQ(out.at.InsertedLength, 104);
    EXPECT_EQ(out.at.AddedChunks, 1);
    ASSERT_EQ(out.meta.size(), 0x3068u);

    std::string want = old.substr(0, 0x2000);
    want.replace(0x488, 4, Hex("0C 04 00 00"));
    want.replace(0x49C, 8, Hex("01 00 00 00 0C 24 40 00"));
    want.replace(0x600 + 0x2E, 10, Hex("09 00 05 00 7C E3 00 00 00 00"));
    std::string records;
    for (const char* rec : kWorkedRecords) records += Hex(rec);
    want.replace(0x638, records.size(), records);
    want += Hex("62 65 67 69 6E 00 73 6C 65 65 70 00");  // "begin", "sleep"
    want += std::string(0x400, '\0');
    want += Hex(testsupport::kWorkedHeader);
    want += old.substr(0x2400);
    EXPECT_EQ(out.meta, want);
    // The record slots after this Build's last record keep what they held.
    EXPECT_EQ(out.meta.substr(0x638 + 200, 16), old.substr(0x638 + 200, 16));
}

TEST(RewriteMeta, PadFollowsTheTrailer) {
    struct Case {
        int32_t l;
        std::size_t pad;
    };
    for (const Case c : {Case{13, 3}, Case{14, 2}, Case{16, 0}}) {
        const Layout l;
        const std::string old = OldMeta(l);
        const CompileResult r = ResultWithTexts(c.l);
        const Rewritten out = Rewrite(old, LoadedState(l), r);
        const std::size_t padded = 16;  // L rounded up to 4 in every case
        EXPECT_EQ(out.at.InsertedLength, static_cast<int32_t>(92 + padded)) << c.l;
        EXPECT_EQ(out.meta.substr(0x488, 4), Hex(c.l == 13   ? "0D 04 00 00"
                                                 : c.l == 14 ? "0E 04 00 00"
                                                             : "10 04 00 00"));
        EXPECT_EQ(out.meta.substr(0x4A0, 4), Hex("10 24 40 00")) << c.l;  // 0x2410 + M
        const std::size_t trailerEnd = 0x2000 + static_cast<std::size_t>(c.l) + 0x400;
        EXPECT_EQ(out.meta.substr(0x2000, static_cast<std::size_t>(c.l)), r.StrBlock.Bytes());
        EXPECT_EQ(out.meta.substr(trailerEnd - 0x400, 0x400), std::string(0x400, '\0'));
        EXPECT_EQ(out.meta.substr(trailerEnd, c.pad), std::string(c.pad, '\xFF')) << c.l;
        EXPECT_EQ(out.meta.substr(0x2410, 92), Hex(testsupport::kWorkedHeader)) << c.l;
        EXPECT_EQ(out.meta.substr(0x2410 + 92), old.substr(0x2400)) << c.l;
    }
}

TEST(RewriteMeta, DocumentWithoutScripts) {
    const Layout l;
    const std::string old = OldMeta(l);
    CompileResult r;
    r.StrBlock = BlockOf(std::string("begin\0", 6));
    r.LengthIntoStrings = 6;
    r.CurrentSyntaxNumber = -7309;
    r.RealSyn = 0;
    const Rewritten out = Rewrite(old, LoadedState(l), r);

    EXPECT_EQ(out.at.InsertOffset, 0x2400);
    EXPECT_EQ(out.at.InsertedLength, 8);
    EXPECT_EQ(out.at.AddedChunks, 0);
    std::string want = old.substr(0, 0x2000);
    want.replace(0x488, 4, Hex("06 04 00 00"));
    want.replace(0x49C, 8, Hex("00 00 00 00 08 24 40 00"));
    want.replace(0x62E, 10, Hex("FF FF 00 00 72 E3 00 00 00 00"));
    want += Hex("62 65 67 69 6E 00");
    want += std::string(0x400, '\0');
    want += Hex("FF FF");
    want += old.substr(0x2400);
    EXPECT_EQ(out.meta, want);
}

TEST(RewriteMeta, OldHeaderRecordsAfterTheInsertionPointMoveWithTheTail) {
    Layout l;
    l.scriptsCount = 2;
    l.scriptsOffset = 0x2800;
    std::string old = OldMeta(l);
    old.replace(0x2800, 3, "old");
    old.replace(0x2800 + 92, 5, "older");
    const Rewritten out = Rewrite(old, LoadedState(l), WorkedResult());

    EXPECT_EQ(out.meta.substr(0x2800 + 0x68, 184), old.substr(0x2800, 184));
    EXPECT_EQ(out.meta.substr(0x2868, 3), "old");
    EXPECT_EQ(out.meta.substr(0x49C, 4), Hex("01 00 00 00"));  // only this Build's script
}

TEST(RewriteMeta, EmptyTailIsAccepted) {
    Layout l;
    l.fileSize = 0x2400;
    const std::string old = OldMeta(l);
    const Rewritten out = Rewrite(old, LoadedState(l), WorkedResult());
    EXPECT_EQ(out.meta.size(), 0x2468u);
    EXPECT_EQ(out.meta.substr(0x240C), Hex(testsupport::kWorkedHeader));
}

// The write bounds of the worked example: 0x582 <= D <= 0x1F00, a syntax data size of 0x100.
TEST(RewriteMeta, PreconditionsAcceptAndRefuse) {
    struct Case {
        const char* what;
        Layout layout;
        bool accepted;
        const char* named;  // a number the refusal names
    };
    auto with = [](auto change) {
        Layout l;
        change(l);
        return l;
    };
    const Case cases[] = {
        {"lowest D", with([](Layout& l) { l.d = 0x582; }), true, ""},
        {"highest D", with([](Layout& l) { l.d = 0x1F00; }), true, ""},
        {"smallest area", with([](Layout& l) { l.syntaxSize = 0x100; }), true, ""},
        {"head in the main block", with([](Layout& l) { l.d = 0x581; }), false, "0x5AF"},
        {"records reach the texts", with([](Layout& l) { l.d = 0x1F01; }), false, "0x2001"},
        {"area too small", with([](Layout& l) { l.syntaxSize = 0xFF; }), false, "0xFF"},
        {"negative area", with([](Layout& l) { l.syntaxSize = INT32_MIN; }), false, "0x100"},
        {"texts inside the main block", with([](Layout& l) {
             l.scriptTable = 0x5AF;
             l.d = 0x400;
         }),
         false, "0x5AF"},
        {"insertion point past the end", with([](Layout& l) { l.fileSize = 0x23FF; }), false,
         "0x2400"},
        // In 32 bits the records' end would wrap below ScriptTable.
        {"records wrap 32 bits", with([](Layout& l) {
             l.d = 0x7FFFFFCC;
             l.syntaxSize = INT32_MAX;
         }),
         false, "0x800000CC"},
    };
    for (const Case& c : cases) {
        const std::string old = OldMeta(c.layout);
        const scenario::ScenarioState state = LoadedState(c.layout);
        if (c.accepted) {
            EXPECT_NO_THROW(Rewrite(old, state, WorkedResult())) << c.what;
            continue;
        }
        try {
            Rewrite(old, state, WorkedResult());
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const platform::RefusedError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// The grown file must keep 32-bit offsets: the worked example inserts 0x68 bytes.
TEST(RewriteMeta, RefusesAFileThatWouldGrowPast32BitOffsets) {
    const uint64_t hugeFile = 0x80000000;
    Layout edge;
    edge.scriptTable = 0x7FFFFFFF - 0x68 - 0x400;
    EXPECT_NO_THROW(compiler::CheckRewritePreconditions(LoadedState(edge), WorkedResult(), hugeFile));

    Layout past = edge;
    past.scriptTable += 1;
    try {
        compiler::CheckRewritePreconditions(LoadedState(past), WorkedResult(), hugeFile);
        ADD_FAILURE() << "not refused";
    } catch (const platform::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find("0x80000000"), std::string::npos) << e.what();
    }
}

// The fields Build compares and rewrites end with the scripts pointer at 0x4A0 + 4. The state
// is the one a load of the full file gives; the file is short from the start.
TEST(RewriteMeta, RefusesAFileTooShortForItsFields) {
    const Layout l;
    for (const std::size_t length : {0x0u, 0x33u, 0x4A0u, 0x4A3u}) {
        try {
            Rewrite(OldMeta(l).substr(0, length), LoadedState(l), WorkedResult());
            ADD_FAILURE() << std::hex << length << ": not refused";
        } catch (const platform::RefusedError& e) {
            char size[16];
            std::snprintf(size, sizeof size, "0x%zX", length);
            EXPECT_EQ(std::string(e.what()),
                      "the meta file is " + std::string(size) +
                          " bytes long, shorter than the 0x4A4 bytes Build reads and writes");
        }
    }
    // Long enough for the fields, the file is refused for the end of its script string data.
    try {
        Rewrite(OldMeta(l).substr(0, 0x4A4), LoadedState(l), WorkedResult());
        ADD_FAILURE() << "0x4A4: not refused";
    } catch (const platform::RefusedError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("the script string data ends at 0x2400, past the end of the "
                           "file at 0x4A4"),
                  std::string::npos)
            << msg;
    }
}

TEST(RewriteMeta, RefusesStalePositions) {
    const Layout l;
    const scenario::ScenarioState state = LoadedState(l);
    for (const std::size_t at : {0x34u, 0x474u, 0x480u, 0x488u, 0x494u, 0x49Cu, 0x4A0u}) {
        std::string old = OldMeta(l);
        old[at] = static_cast<char>(old[at] + 4);
        try {
            Rewrite(old, state, WorkedResult());
            ADD_FAILURE() << std::hex << at << ": not refused";
        } catch (const platform::RefusedError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("load the file again"), std::string::npos) << msg;
        }
    }
    for (const int32_t count : {0, -1}) {
        std::string old = OldMeta(l);
        Put32(old, 0x30, static_cast<uint32_t>(count));
        EXPECT_THROW(Rewrite(old, state, WorkedResult()), platform::RefusedError) << count;
    }
    std::string old = OldMeta(l);
    Put32(old, 0x30, 2);  // a larger count is no change of position
    EXPECT_NO_THROW(Rewrite(old, state, WorkedResult()));
    EXPECT_THROW(Rewrite(old.substr(0, 0x4A0), state, WorkedResult()), platform::RefusedError);
}

// Only the bytes before the script string data are read; a file that ends sooner than it did
// when it was measured has changed while it was read.
TEST(RewriteMeta, ReadsOnlyTheBytesBeforeTheScriptStringData) {
    const Layout l;
    const scenario::ScenarioState state = LoadedState(l);
    EXPECT_EQ(compiler::HeadLength(state, 0x3000), 0x2000u);
    EXPECT_EQ(compiler::HeadLength(state, 0x1000), 0x1000u);  // as far as the file reaches
    Layout early = l;
    early.scriptTable = 0x100;  // below the fields: they are read all the same
    EXPECT_EQ(compiler::HeadLength(LoadedState(early), 0x3000), 0x4A4u);

    const std::string old = OldMeta(l);
    const compiler::MetaRewrite out = RewriteMeta(old.substr(0, 0x2000), old.size(), state, WorkedResult());
    EXPECT_EQ(out.Head.size(), 0x2468u);  // up to the end of the new header record
    try {
        RewriteMeta(old.substr(0, 0x1FFF), old.size(), state, WorkedResult());
        ADD_FAILURE() << "a short head was taken";
    } catch (const platform::RefusedError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the meta file changed while it was read: it ended at 0x1FFF before the script "
                  "string data at 0x2000");
    }
}

}  // namespace
