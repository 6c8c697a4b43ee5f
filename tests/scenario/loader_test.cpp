// The loader on synthetic meta files: fields, records, texts, lists, and what a load appends to
// and overwrites in the state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LoaderTesting.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"
#include "support/WorkedExample.h"
#include "support/WorkedNodes.h"

namespace {

using scenario::ScenarioState;
using scenario::Syntax;
using scenariotest::Load;
using scenariotest::LoadBytes;
using scenariotest::Records;
using testsupport::Hex;
using testsupport::MetaSpec;
using testsupport::kWorkedRecords;

constexpr int32_t kD = 0x600;             // the default syntax data offset
// The same place as ScriptNode + 0x14, since ScriptNode is the syntax data offset + 0x24.
constexpr int32_t kFirstRecord = kD + 0x38;
constexpr int32_t kTable = 0x2000;        // the default ScriptTable

// The two records of the format's examples: a call node and a value node.
constexpr const char* kCallNode = testsupport::kWorkedCallRecord;
constexpr const char* kValueNode = testsupport::kWorkedValueRecord;

// Expected fields of one node, in the order ExpectNode compares them. The file offset is left out
// because it follows from the slot and is passed separately.
struct Node {
    int32_t id, engine, valueType, expType, sib, textAt, value, kid;
    std::string command;
};

// Uses EXPECT throughout, so one wrong field doesn't hide the others. The label where tells which
// node failed.
void ExpectNode(const Syntax& n, const Node& w, int32_t offset, const std::string& where) {
    EXPECT_EQ(n.ExpIdentity, w.id) << where;
    EXPECT_EQ(n.EngineIdentity, w.engine) << where;
    EXPECT_EQ(n.ValueType, w.valueType) << where;
    EXPECT_EQ(n.ExpType, w.expType) << where;
    EXPECT_EQ(n.SibExpPointer, w.sib) << where;
    EXPECT_EQ(n.ScriptTableOffset, w.textAt) << where;
    EXPECT_EQ(n.ScriptValue, w.value) << where;
    EXPECT_EQ(n.KidExpPointer, w.kid) << where;
    EXPECT_EQ(n.offset, offset) << where;
    EXPECT_EQ(n.Command, w.command) << where;
}

MetaSpec TwoRecordSpec() {
    MetaSpec spec;
    spec.lastSlot = 1;
    spec.syntaxRecords = Records({kCallNode, kValueNode});
    // The texts are 12 bytes, "begin" at 0 and "sleep" at 6, each with its zero byte.
    spec.stringData = std::string(testsupport::kWorkedTexts);
    return spec;
}

TEST(Loader, ReadsTheFormatsExampleRecordsAndTheMainBlock) {
    ScenarioState s;
    const platform::FolderItem meta = Load(s, TwoRecordSpec());

    EXPECT_EQ(s.ScnrMagic, 0x00400000);
    EXPECT_EQ(s.SyntaxDataSize, 0x1000);
    EXPECT_EQ(s.ScriptTable, kTable);
    EXPECT_EQ(s.ScriptTableSize, 0x400);
    // The counter is the table's size field less 0x400, here 0x400 - 0x400.
    EXPECT_EQ(s.LengthIntoStrings, 0);
    EXPECT_EQ(s.ScriptNode, kD + 0x24);
    // The last slot index as stored, not the number of records: 1 stands for the two nodes checked
    // below.
    EXPECT_EQ(s.SyntaxCount, 1);
    EXPECT_EQ(s.ScriptsReflexive, (scenario::Reflexive{0, 0x1800}));
    EXPECT_EQ(s.GlobalsReflexive, (scenario::Reflexive{0, 0x1C00}));
    ASSERT_TRUE(s.ScnrMeta && s.ScnrXml);
    EXPECT_EQ(*s.ScnrMeta, meta);
    // The XML file is expected beside the meta file, with its name derived from the meta file's.
    EXPECT_EQ(s.ScnrXml->Path(), scenariotest::kFolder / "map.scnr.xml");

    ASSERT_EQ(s.SyntaxCache.size(), 2u);
    ExpectNode(s.SyntaxCache[0], {-7305, 2, 0, 8, -1, kTable + 6, 5, -7304, "sleep"}, kFirstRecord,
               "call node");
    // Text offset 12 lands on the zero bytes after the texts.
    ExpectNode(s.SyntaxCache[1], {-7303, 7, 7, 9, -1, kTable + 12, 30, -1, ""}, kFirstRecord + 20,
               "value node");
    // Keys are identities and values are positions in SyntaxCache, not file offsets.
    EXPECT_EQ(s.SyntaxByIdent, (std::unordered_map<int32_t, int32_t>{{-7305, 0}, {-7303, 1}}));
    EXPECT_TRUE(s.ScriptHeaderCache.empty());
    EXPECT_TRUE(s.GlobalHeaderCache.empty());
}

// Above zero, an index n gives n + 1 records. Zero gives none instead of one, and so does any
// negative value, though SyntaxCount keeps the number as it was read.
TEST(Loader, LastSlotIndexBoundsTheRecords) {
    std::vector<std::string> seven;
    for (int k = 0; k < 7; ++k) {
        std::string rec = Hex(kValueNode);
        // The first byte is the low half of the identity and the high byte stays 0xE3, so slot 0
        // gets 0xE301, which is -7423.
        rec[0] = static_cast<char>(k + 1);  // a distinct identity per slot
        seven.push_back(rec);
    }
    struct Case {
        uint16_t lastSlot;
        int32_t syntaxCount;
        std::size_t nodes;
    };
    // The field is signed 16 bits: 0xFFFF is -1 and 0x8000 is -32768, not 65535 or 32768 records.
    const Case cases[] = {{0, 0, 0}, {0xFFFF, -1, 0}, {0x8000, -32768, 0}, {0xFFFE, -2, 0}, {6, 6, 7}, {1, 1, 2}};
    for (const Case& c : cases) {
        MetaSpec spec;
        spec.lastSlot = static_cast<int16_t>(c.lastSlot);
        // All seven records are in the file for every case, so the number of nodes can come from
        // the index alone.
        spec.syntaxRecords = seven;
        ScenarioState s;
        Load(s, spec);
        EXPECT_EQ(s.SyntaxCount, c.syntaxCount) << c.lastSlot;
        ASSERT_EQ(s.SyntaxCache.size(), c.nodes) << c.lastSlot;
        for (std::size_t k = 0; k < c.nodes; ++k) {
            // Records at ScriptNode + 0x14, + 0x28, ... + 0x8C.
            EXPECT_EQ(s.SyntaxCache[k].offset, s.ScriptNode + 0x14 + 20 * static_cast<int32_t>(k));
            // The identity is sign-extended, so the expected value goes through int16_t as well.
            EXPECT_EQ(s.SyntaxCache[k].ExpIdentity, static_cast<int16_t>(0xE300 + k + 1));
        }
    }
}

// The last four bytes of a record, at 0x10, are read in two ways at once: as a value whose form
// depends on the value type at 0x04, and as a kid pointer that is always the signed upper half, at
// 0x12. Hence the float 30, 0x41F00000, also yields the kid 0x41F0.
TEST(Loader, ValueFieldIsReadByValueType) {
    struct Case {
        const char* record;
        int32_t value, kid;
    };
    const Case cases[] = {
        // Value type 6: a float, converted toward zero; the kid is the float's upper half.
        {"01 00 FF FF 06 00 09 00 FF FF FF FF 00 00 00 00 00 00 F0 41", 30, 0x41F0},
        {"01 00 FF FF 06 00 09 00 FF FF FF FF 00 00 00 00 00 00 20 C0", -2, -16352},
        {"01 00 FF FF 06 00 09 00 FF FF FF FF 00 00 00 00 00 00 C0 7F", 0, 0x7FC0},  // NaN
        {"01 00 FF FF 06 00 09 00 FF FF FF FF 00 00 00 00 00 00 80 7F", INT32_MAX, 0x7F80},
        // Value type 8: the whole 32-bit field.
        {"01 00 FF FF 08 00 08 00 FF FF FF FF 00 00 00 00 08 00 7B E3", static_cast<int32_t>(0xE37B0008),
         -7301},
        // Value type 7 and any other: the lower half, sign-extended.
        {"01 00 FF FF 07 00 09 00 FF FF FF FF 00 00 00 00 1E 00 FF FF", 30, -1},
        {"01 00 FF FF 07 00 09 00 FF FF FF FF 00 00 00 00 FE FF 05 00", -2, 5},
        {"01 00 FF FF 05 00 09 00 FF FF FF FF 00 00 00 00 01 00 00 00", 1, 0},
        {"01 00 FF FF 00 00 08 00 FF FF FF FF 00 00 00 00 05 00 78 E3", 5, -7304},
        {"01 00 FF FF FF FF 08 00 FF FF FF FF 00 00 00 00 00 80 00 80", -32768, -32768},
    };
    for (const Case& c : cases) {
        MetaSpec spec;
        spec.lastSlot = 1;
        // The record is given twice because one record would need the index 0, which loads
        // nothing.
        spec.syntaxRecords = Records({c.record, c.record});
        ScenarioState s;
        Load(s, spec);
        ASSERT_EQ(s.SyntaxCache.size(), 2u);
        EXPECT_EQ(s.SyntaxCache[0].ScriptValue, c.value) << c.record;
        EXPECT_EQ(s.SyntaxCache[0].KidExpPointer, c.kid) << c.record;
    }
}

TEST(Loader, TextsAreTakenAsTheirBytes) {
    // Each record names one text by its offset from ScriptTable.
    struct Case {
        uint32_t textOffset;
        std::string command;
    };
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // The bytes C3 A9 are valid UTF-8 and the lone E9 is not: both must come through unconverted.
    const std::string strings("\0begin\0\xC3\xA9t\xE9\x01\x7F\0", 14);
    const Case cases[] = {
        {0, ""},
        {1, "begin"},
        {3, "gin"},
        {7, "\xC3\xA9t\xE9\x01\x7F"},
        {13, ""},
        {20, ""},
        // The byte before ScriptTable, then the texts behind it.
        {0xFFFFFFFF, "\xA5"},
    };
    MetaSpec spec;
    spec.stringData = strings;
    // An offset may point into the middle of a text, as 3 does into "begin", and several may share
    // bytes. Offset 20 lies behind the 14 bytes given, where the table holds zeros.
    for (const Case& c : cases) {
        std::string rec = Hex(kValueNode);
        testsupport::Put32(rec, 0x0C, c.textOffset);
        spec.syntaxRecords.push_back(rec);
    }
    // Seven records, so the index is 6.
    spec.lastSlot = static_cast<int16_t>(spec.syntaxRecords.size() - 1);
    ScenarioState s;
    Load(s, spec);
    ASSERT_EQ(s.SyntaxCache.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(s.SyntaxCache[k].Command, cases[k].command) << k;
        // Added as unsigned numbers, because 0x2000 + 0xFFFFFFFF has to wrap to 0x1FFF without
        // signed overflow.
        EXPECT_EQ(s.SyntaxCache[k].ScriptTableOffset,
                  static_cast<int32_t>(static_cast<uint32_t>(kTable) + cases[k].textOffset));
    }
}

TEST(Loader, TextWithoutZeroByteEndsAtTheEndOfTheFile) {
    MetaSpec spec;
    spec.lastSlot = 1;
    // The offset counts from ScriptTable, so position 0x2FFD is stored as 0xFFD.
    std::string rec = Hex(kValueNode);
    // The tail's pattern has no zero byte: a text starting 3 bytes before the end runs to it.
    testsupport::Put32(rec, 0x0C, spec.fileSize - 3 - spec.scriptTable);
    std::string last = Hex(kValueNode);
    testsupport::Put32(last, 0x0C, spec.fileSize - 1 - spec.scriptTable);
    spec.syntaxRecords = {rec, last};
    ScenarioState s;
    Load(s, spec);
    ASSERT_EQ(s.SyntaxCache.size(), 2u);
    // Building the same spec again gives the same bytes, so the expected text comes from the file
    // and not from a copy of the filler pattern.
    const std::string tail = testsupport::BuildMeta(spec).substr(spec.fileSize - 3);
    EXPECT_EQ(s.SyntaxCache[0].Command, tail);
    EXPECT_EQ(s.SyntaxCache[1].Command, tail.substr(2));
}

TEST(Loader, LongTextsInALargeFileAreReadWhole) {
    // Texts longer than any read the loader makes, crossing 64 KiB boundaries of the file.
    MetaSpec spec;
    spec.fileSize = 0x50000;
    // Sixteen bytes below 0x10000: the first text has its digits and a to f before that boundary
    // and XYZ behind it.
    spec.scriptTable = 0xFFF0;
    std::string longText;
    // The long text starts at 0x10004 and runs for 0x24000 bytes, across 0x20000 and 0x30000. The
    // period of 26 doesn't divide 64 KiB, so a block taken twice or from the wrong place would
    // show.
    for (int i = 0; i < 0x24000; ++i) longText += static_cast<char>('a' + i % 26);
    spec.stringData = std::string("0123456789abcdefXYZ\0", 20) + longText + std::string(1, '\0');
    spec.scriptTableSize = static_cast<int32_t>(spec.stringData.size() + 0x400);
    spec.lastSlot = 2;
    // The third text starts 0x10 bytes before the end of the file and has no zero byte, so it also
    // tests the end of the last read.
    for (const uint32_t at : {0u, 20u, static_cast<uint32_t>(spec.fileSize - 0x10 - spec.scriptTable)}) {
        std::string rec = Hex(kValueNode);
        testsupport::Put32(rec, 0x0C, at);
        spec.syntaxRecords.push_back(rec);
    }
    ScenarioState s;
    Load(s, spec);
    ASSERT_EQ(s.SyntaxCache.size(), 3u);
    EXPECT_EQ(s.SyntaxCache[0].Command, "0123456789abcdefXYZ");
    EXPECT_EQ(s.SyntaxCache[1].Command, longText);
    EXPECT_EQ(s.SyntaxCache[2].Command, testsupport::BuildMeta(spec).substr(spec.fileSize - 0x10));
}

TEST(Loader, ReadsTheScriptsAndGlobalsLists) {
    MetaSpec spec;
    // The list has a name of 31 bytes, the longest that still leaves a zero byte in its 32-byte
    // field, and one of 32, which doesn't. "x" appears twice on purpose.
    spec.scripts = {{"x", 1, 4, -7302},
                    {std::string(31, 's'), 2, -1, 5},
                    // 32 bytes of name leave no zero before the type field, which the name runs into.
                    {std::string(32, 'n'), 0x4241, 0, 7},
                    {"x", 3, 0, 9}};
    // The third number of a global doesn't appear in the GlobalHeader expected below. The empty
    // name is a valid one and gets its own entry in GlobalsByName.
    spec.globals = {{"g", -2, 0, -7000}, {"", 1, 0, 2}};
    ScenarioState s;
    Load(s, spec);

    EXPECT_EQ(s.ScriptsReflexive, (scenario::Reflexive{4, 0x1800}));
    ASSERT_EQ(s.ScriptHeaderCache.size(), 4u);
    // Records are 92 bytes apart, so the offsets grow by 92 from 0x1800. The type 0x4241 is stored
    // as the bytes 41 42, which the name takes in as "AB" before the zero byte of the next field
    // ends it. The type is still read as a number too.
    const scenario::ScriptHeader want[] = {{"x", 1, 4, -7302, 0x1800},
                                           {std::string(31, 's'), 2, -1, 5, 0x1800 + 92},
                                           {std::string(32, 'n') + "AB", 0x4241, 0, 7, 0x1800 + 184},
                                           {"x", 3, 0, 9, 0x1800 + 276}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.ScriptHeaderCache[static_cast<std::size_t>(k)], want[k]) << k;
    // Names map to the load index; a repeated name to its last record.
    EXPECT_EQ(s.ScriptsByName,
              (std::unordered_map<std::string, int32_t>{{"x", 3}, {std::string(31, 's'), 1},
                                                        {std::string(32, 'n') + "AB", 2}}));

    EXPECT_EQ(s.GlobalsReflexive, (scenario::Reflexive{2, 0x1C00}));
    ASSERT_EQ(s.GlobalHeaderCache.size(), 2u);
    EXPECT_EQ(s.GlobalHeaderCache[0], (scenario::GlobalHeader{"g", -2, -7000, 0x1C00}));
    EXPECT_EQ(s.GlobalHeaderCache[1], (scenario::GlobalHeader{"", 1, 2, 0x1C00 + 92}));
    EXPECT_EQ(s.GlobalsByName, (std::unordered_map<std::string, int32_t>{{"g", 0}, {"", 1}}));
}

TEST(Loader, NameWithoutZeroInItsRecordRunsOn) {
    // The loader reads 0x28 bytes of the record; the name runs past them to the first zero.
    MetaSpec spec;
    // The numbers are letters in little-endian order: "AB" at 0x20, "CD" at 0x22 and "GH" at 0x26.
    spec.scripts = {{std::string(32, 'n'), 0x4241, 0x4443, 0x4847}};
    std::string bytes = testsupport::BuildMeta(spec);
    // Fills the two bytes at 0x24 with "EF", as a zero there would end the name after "ABCD".
    testsupport::Put16(bytes, 0x1800 + 0x24, 0x4645);
    // These four bytes lie behind the 0x28 the loader needs of a record, so the name has to be
    // read from the file beyond them, up to the zero byte at 0x2C.
    bytes.replace(0x1800 + 0x28, 4, "IJKL");
    ScenarioState s;
    LoadBytes(s, bytes);
    ASSERT_EQ(s.ScriptHeaderCache.size(), 1u);
    EXPECT_EQ(s.ScriptHeaderCache[0].Name, std::string(32, 'n') + "ABCDEFGHIJKL");
    // The pointer at 0x26 keeps its own value although the name ran across it.
    EXPECT_EQ(s.ScriptHeaderCache[0].ExpPointer, 0x4847);
}

// A negative count isn't refused: it is stored as read, and the list stays empty.
TEST(Loader, NegativeListCountsReadNothing) {
    MetaSpec spec;
    spec.scripts = {{"x", 1, 4, 0}};
    // The count fields are overwritten after the build, so a real script record is in the file and
    // would be found if the sign were ignored.
    std::string bytes = testsupport::BuildMeta(spec);
    testsupport::Put32(bytes, 0x49C, 0x80000000);
    testsupport::Put32(bytes, 0x4A8, 0xFFFFFFFF);
    ScenarioState s;
    LoadBytes(s, bytes);
    EXPECT_EQ(s.ScriptsReflexive.Count, INT32_MIN);
    EXPECT_EQ(s.GlobalsReflexive.Count, -1);
    EXPECT_TRUE(s.ScriptHeaderCache.empty());
    EXPECT_TRUE(s.GlobalHeaderCache.empty());
}

TEST(Loader, RecordsThatJustFitAtTheEndOfTheFileLoad) {
    // The loader reads 0x28 bytes of a script header record and 0x2C of a global one; the
    // builder cuts the records at the end of the file.
    MetaSpec scripts;
    scripts.scripts = {{"s", 1, 2, 3}};
    // The last record of a list needs fewer bytes than the 92 between two records. Asking for all
    // 92 would refuse this file.
    scripts.scriptsOffset = scripts.fileSize - 0x28;
    ScenarioState s;
    Load(s, scripts, "scripts");
    ASSERT_EQ(s.ScriptHeaderCache.size(), 1u);
    EXPECT_EQ(s.ScriptHeaderCache[0], (scenario::ScriptHeader{"s", 1, 2, 3, 0x3000 - 0x28}));

    MetaSpec globals;
    globals.globals = {{"a", 1, 0, 2}, {"g", 4, 0, 5}};
    // The second record starts 92 bytes after the first, at 0x2FD4, and its 0x2C bytes end on the
    // last byte of the file.
    globals.globalsOffset = globals.fileSize - 92 - 0x2C;
    ScenarioState g;
    Load(g, globals, "globals");
    ASSERT_EQ(g.GlobalHeaderCache.size(), 2u);
    EXPECT_EQ(g.GlobalHeaderCache[1], (scenario::GlobalHeader{"g", 4, 5, 0x3000 - 0x2C}));

    // Syntax records whose last one ends on the last byte.
    MetaSpec tight;
    tight.lastSlot = 1;
    tight.syntaxRecords = Records({kCallNode, kValueNode});
    // Two records of 20 bytes from 0x2FD8 end at 0x3000.
    tight.syntaxData = tight.fileSize - 0x38 - 40;
    ScenarioState t;
    Load(t, tight, "tight");
    ASSERT_EQ(t.SyntaxCache.size(), 2u);
    EXPECT_EQ(t.SyntaxCache[1].offset, 0x3000 - 20);
    EXPECT_EQ(t.SyntaxCache[1].ScriptValue, 30);
}

TEST(Loader, OffsetsWrapAroundIn32Bits) {
    // The magic must cancel out of every position. With 0x7FFFFF00, adding 0x2000 passes INT32_MAX
    // and wraps to 0x80001F00, and taking the magic off again gives 0x2000.
    for (const int32_t magic : {0, 0x00400000, 0x7FFFFF00, -0x10000000, INT32_MIN, -1}) {
        MetaSpec spec = TwoRecordSpec();
        spec.magic = magic;
        spec.scripts = {{"x", 1, 4, -7302}};
        ScenarioState s;
        Load(s, spec);
        EXPECT_EQ(s.ScnrMagic, magic);
        EXPECT_EQ(s.ScriptTable, kTable) << magic;
        EXPECT_EQ(s.ScriptNode, kD + 0x24) << magic;
        EXPECT_EQ(s.ScriptsReflexive.Offset, 0x1800) << magic;
        EXPECT_EQ(s.GlobalsReflexive.Offset, 0x1C00) << magic;
        ASSERT_EQ(s.SyntaxCache.size(), 2u) << magic;
        EXPECT_EQ(s.SyntaxCache[0].Command, "sleep") << magic;
        ASSERT_EQ(s.ScriptHeaderCache.size(), 1u) << magic;
    }
    // A size field below 0x400 gives a negative counter without overflow.
    MetaSpec spec;
    // The smallest possible field: taking 0x400 from 0x80000000 wraps to 0x7FFFFC00.
    spec.scriptTableSize = INT32_MIN;
    ScenarioState s;
    Load(s, spec);
    EXPECT_EQ(s.LengthIntoStrings, static_cast<int32_t>(0x7FFFFC00));
}

TEST(Loader, WorkedExampleFileLoadsIntoTenNodes) {
    // The file a Build of the worked example leaves: head 9, 5, -7300, 0; texts "begin" and
    // "sleep"; size field 0x40C; the new script header record at 0x240C.
    MetaSpec spec;
    spec.lastSlot = 9;
    for (const char* r : kWorkedRecords) spec.syntaxRecords.push_back(Hex(r));
    spec.stringData = std::string(testsupport::kWorkedTexts);
    // 0x400 plus the 12 bytes of the two texts, which LengthIntoStrings gives back below. The same
    // sum puts the script header record at 0x2000 + 0x40C.
    spec.scriptTableSize = 0x40C;
    spec.scripts = {{"x", 1, 4, -7302}};
    spec.scriptsOffset = 0x240C;
    // 0x68 more than the default length: 12 bytes of texts and one record of 92.
    spec.fileSize = 0x3068;
    std::string bytes = testsupport::BuildMeta(spec);
    // Ten bytes from 0x2E to 0x37, right up to the first record at 0x38. The first two repeat the
    // last slot index 9, so the number of records stays ten.
    bytes.replace(kD + 0x2E, 10, Hex("09 00 05 00 7C E3 00 00 00 00"));
    // Sets the field at 0x24 of the script header record. The expected header below has no member
    // that shows it.
    bytes.replace(0x240C + 0x24, 2, Hex("07 00"));

    ScenarioState s;
    LoadBytes(s, bytes);
    ASSERT_EQ(s.SyntaxCache.size(), 10u);
    testsupport::ExpectWorkedNodes(s.SyntaxCache, kTable, kFirstRecord);
    EXPECT_EQ(s.SyntaxByIdent.at(-7305), 4);
    EXPECT_EQ(s.SyntaxByIdent.at(0), 9);  // identity 0 several times: the last, the closing record
    // Six keys for ten nodes: a node whose identity occurs again later can be reached only through
    // SyntaxCache.
    EXPECT_EQ(s.SyntaxByIdent.size(), 6u);
    EXPECT_EQ(s.SyntaxCount, 9);
    EXPECT_EQ(s.LengthIntoStrings, 12);
    ASSERT_EQ(s.ScriptHeaderCache.size(), 1u);
    EXPECT_EQ(s.ScriptHeaderCache[0], (scenario::ScriptHeader{"x", 1, 4, -7302, 0x240C}));
}

// The caches grow with each load, while a map entry is replaced only if its key comes up again.
// Nothing of an earlier scenario is cleared.
TEST(Loader, TwoLoadsAppendAndSetKeysOneByOne) {
    MetaSpec first = TwoRecordSpec();
    first.scripts = {{"x", 1, 4, 0}, {"y", 1, 4, 0}};
    ScenarioState s;
    Load(s, first);
    Load(s, first);
    ASSERT_EQ(s.SyntaxCache.size(), 4u);
    EXPECT_EQ(s.SyntaxCache[2], s.SyntaxCache[0]);
    EXPECT_EQ(s.SyntaxCache[3], s.SyntaxCache[1]);
    // Each identity maps to its node of the second load.
    EXPECT_EQ(s.SyntaxByIdent, (std::unordered_map<int32_t, int32_t>{{-7305, 2}, {-7303, 3}}));
    EXPECT_EQ(s.ScriptHeaderCache.size(), 4u);
    // Unlike SyntaxByIdent, the name maps count from 0 within their own load. After the second
    // load "x" is still 0, though its newest header is at position 2 of ScriptHeaderCache, so the
    // value can't be used as a cache index once two files are loaded.
    EXPECT_EQ(s.ScriptsByName, (std::unordered_map<std::string, int32_t>{{"x", 0}, {"y", 1}}));

    // A different file: its identities and names overwrite, the others keep their entries.
    MetaSpec second;
    second.lastSlot = 1;
    // 79 E3 is -7303 again, so its entry moves to node 4. 10 00 is 16, a new key, and -7305 keeps
    // node 2.
    second.syntaxRecords = Records({"79 E3 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 02 00 FF FF",
                                    "10 00 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 03 00 FF FF"});
    second.scriptTableSize = 0x410;
    second.scripts = {{"y", 2, 2, 0}};
    const platform::FolderItem other = Load(s, second, "other.scnr.b");
    ASSERT_EQ(s.SyntaxCache.size(), 6u);
    EXPECT_EQ(s.SyntaxCache[4].ScriptValue, 2);
    EXPECT_EQ(s.SyntaxByIdent,
              (std::unordered_map<int32_t, int32_t>{{-7305, 2}, {-7303, 4}, {16, 5}}));
    // "y" is the first script of this file, so it becomes 0, and both names now share a number.
    EXPECT_EQ(s.ScriptsByName, (std::unordered_map<std::string, int32_t>{{"x", 0}, {"y", 0}}));
    EXPECT_EQ(s.ScriptHeaderCache.size(), 5u);
    // Taken from the last file alone, 0x410 - 0x400, and not added to the earlier value.
    EXPECT_EQ(s.LengthIntoStrings, 0x10);
    EXPECT_EQ(*s.ScnrMeta, other);
    // The meta file is other.scnr.b.scnr.meta. Its first .scnr is dropped, the second stays, and
    // .scnr.xml takes the place of .meta.
    EXPECT_EQ(s.ScnrXml->Path(), scenariotest::kFolder / "other.b.scnr.scnr.xml");
}

TEST(Loader, LeavesTheBuildStateAlone) {
    ScenarioState s;
    s.CurrentSyntaxNumber = -7299;
    s.RealSyn = 5;
    s.LengthIntoStrings = 12;
    s.SyntaxBlock.Append(Hex(kCallNode));
    s.StrBlock.Append(std::string(testsupport::kWorkedTexts));
    // Nodes and entries of an earlier Convert stay in front.
    s.SyntaxCache.push_back(Syntax{});
    s.SyntaxByIdent[-7000] = 0;
    const ScenarioState before = s;

    MetaSpec spec = TwoRecordSpec();
    // With 0x40C the load writes 12, the value already there, so the counter still matches the 12
    // bytes in StrBlock.
    spec.scriptTableSize = 0x40C;
    Load(s, spec);
    EXPECT_EQ(s.LengthIntoStrings, 12);
    EXPECT_EQ(s.CurrentSyntaxNumber, -7299);
    // Never set in this test: the value a new state starts with is still there.
    EXPECT_EQ(s.OriganalSyntaxNumber, -7309);
    EXPECT_EQ(s.RealSyn, 5);
    EXPECT_EQ(s.SyntaxBlock, before.SyntaxBlock);
    EXPECT_EQ(s.StrBlock, before.StrBlock);
    ASSERT_EQ(s.SyntaxCache.size(), 3u);
    EXPECT_EQ(s.SyntaxCache[0], Syntax{});
    EXPECT_EQ(s.SyntaxByIdent,
              (std::unordered_map<int32_t, int32_t>{{-7000, 0}, {-7305, 1}, {-7303, 2}}));

    // The counter does belong to the load, despite the name of the test: with a field of 0x400 it
    // goes back to 0 while StrBlock keeps its texts.
    spec.scriptTableSize = 0x400;
    Load(s, spec);
    EXPECT_EQ(s.LengthIntoStrings, 0);
}

}  // namespace
