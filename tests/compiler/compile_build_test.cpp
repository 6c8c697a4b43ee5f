// Compile: the records around each script, the header records, and every refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compile_test_util.h"
#include "compiler/Compile.h"
#include "compiler/ScriptXml.h"
#include "platform/Errors.h"
#include "support/NestedXml.h"
#include "support/WorkedExample.h"

namespace {

using compiler::Compile;
using compiletest::Hex;
using compiletest::LoadedState;
using compiletest::RecordHex;
using testsupport::HexOf;
using testsupport::NestedXml;
using testsupport::kWorkedHeader;
using testsupport::kWorkedRecords;

// Newlines and indentation stand between the tags, yet the tests expect one header record. Child
// nodes of the document element become scripts whatever their kind, so a whitespace-only text node
// that survived parsing would add a script of seven records.
const char* const kWorkedExample =
    "<scripts>\n"
    "  <script NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">\n"
    "    <ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">\n"
    "      <ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>\n"
    "    </ScriptCommand>\n"
    "  </script>\n"
    "</scripts>\n";

TEST(CompileBuild, WorkedExample) {
    const auto state = LoadedState();
    const auto r = Compile(state, kWorkedExample);
    // An empty script takes seven records. The sleep command adds three: its call node, its name
    // node and its one value. ASSERT stops the test here, before the loop reads slots that might
    // not exist.
    ASSERT_EQ(r.SyntaxBlock.Size(), 10u * 20);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(RecordHex(r.SyntaxBlock, i), Hex(kWorkedRecords[i])) << "slot " << i;
    }
    EXPECT_EQ(HexOf(r.StrBlock.Bytes()), Hex("62 65 67 69 6E 00 73 6C 65 65 70 00"));
    // "begin" and its zero byte fill 6 bytes, and "sleep" with its zero byte adds 6 more. This
    // count has to match the size of StrBlock, since it gives the offset at which the next text
    // starts.
    EXPECT_EQ(r.LengthIntoStrings, 12);
    // An empty script adds 2 to RealSyn and each statement record adds 1, so this document gives 2
    // + 3 = 5, not the record count of 10.
    EXPECT_EQ(r.RealSyn, 5);
    // The counter starts at -7309 and rises by one for each record, so ten records leave it at
    // -7299, the number the next record would take.
    EXPECT_EQ(r.CurrentSyntaxNumber, -7299);
    ASSERT_EQ(r.HeaderRecords.size(), 1u);
    EXPECT_EQ(HexOf(r.HeaderRecords[0].Bytes()), Hex(kWorkedHeader));
}

TEST(CompileBuild, SameDocumentOnOneLineGivesTheSameResult) {
    std::string oneLine;
    for (const char* p = kWorkedExample; *p; ++p) {
        if (*p != '\n') {
            oneLine += *p;
        }
    }
    // Drop the indentation too.
    std::string compact;
    // With the newlines gone, indentation directly follows a '>'. The first space of a run is
    // dropped because of that '>', the others because a space precedes them in oneLine. The test
    // looks at oneLine, not at compact, so a whole run disappears while the single spaces between
    // attributes stay.
    for (std::size_t i = 0; i < oneLine.size(); ++i) {
        if (oneLine[i] == ' ' && (i == 0 || oneLine[i - 1] == '>' || oneLine[i - 1] == ' ')) {
            continue;
        }
        compact += oneLine[i];
    }
    const auto state = LoadedState();
    const auto a = Compile(state, kWorkedExample);
    const auto b = Compile(state, compact);
    EXPECT_EQ(a.SyntaxBlock, b.SyntaxBlock);
    EXPECT_EQ(a.StrBlock, b.StrBlock);
    EXPECT_EQ(a.HeaderRecords, b.HeaderRecords);
}

// A second script without statements or attributes, after the worked example's.
TEST(CompileBuild, SecondScriptContinuesTheNumbering) {
    std::string input = kWorkedExample;
    // The 10 is the length of "</scripts>". The replacement puts the closing tag back after the
    // new empty script, so the first script's text stays untouched and its ten records must come
    // out unchanged.
    input.replace(input.find("</scripts>"), 10, "<script/></scripts>");
    const auto r = Compile(LoadedState(), input);
    ASSERT_EQ(r.SyntaxBlock.Size(), 17u * 20);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(RecordHex(r.SyntaxBlock, i), Hex(kWorkedRecords[i])) << "slot " << i;
    }
    // Slots and numbers run on from the first script: slot 14 has the number -7309 + 14 = -7295,
    // stored little-endian as 81 E3. A link holds both halves, the slot and then the number, as in
    // 0E 00 81 E3.
    const char* const second[] = {
        "00 00 FF FF 01 00 00 00 FF FF FF FF 00 00 00 00 0B 00 7E E3",
        "00 00 FF FF 00 00 01 00 0C 00 7F E3 00 00 00 00 00 00 00 00",
        "00 00 FF FF 00 00 01 00 0D 00 80 E3 00 00 00 00 00 00 00 00",
        "00 00 FF FF 00 00 01 00 0E 00 81 E3 00 00 00 00 00 00 00 00",
        "81 E3 00 00 00 00 08 00 FF FF FF FF 00 00 00 00 0F 00 82 E3",
        // slot 15: +0x08 holds 0E 00 (f's slot 14) where the ReturnType is 0
        "82 E3 00 00 02 00 09 00 0E 00 81 E3 00 00 00 00 00 00 00 00",
        "00 00 00 00 02 00 01 00 06 00 82 E3 FF FF FF FF 00 00 00 00",
    };
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(RecordHex(r.SyntaxBlock, 10 + i), Hex(second[i])) << "slot " << 10 + i;
    }
    EXPECT_EQ(r.RealSyn, 7);
    EXPECT_EQ(r.CurrentSyntaxNumber, -7292);
    EXPECT_EQ(r.LengthIntoStrings, 12);
    ASSERT_EQ(r.HeaderRecords.size(), 2u);
    // A header is 92 bytes: 32 for the name, two each for type and return type, then slot 14 and
    // number -7295 of this script's begin call node, and 52 zero bytes. Without attributes the
    // first 36 bytes stay zero.
    EXPECT_EQ(HexOf(r.HeaderRecords[1].Bytes()),
              HexOf(std::string(32, '\0') + testsupport::Hex("00 00 00 00 0E 00 81 E3") +
                    std::string(52, '\0')));
}

TEST(CompileBuild, DocumentWithoutScripts) {
    const auto r = Compile(LoadedState(), "<scripts/>");
    EXPECT_EQ(r.SyntaxBlock.Size(), 0u);
    // "begin" is stored even when no script uses it, so the string count is 6 while the counter
    // stays at its start value.
    EXPECT_EQ(HexOf(r.StrBlock.Bytes()), Hex("62 65 67 69 6E 00"));
    EXPECT_EQ(r.LengthIntoStrings, 6);
    EXPECT_EQ(r.CurrentSyntaxNumber, -7309);
    EXPECT_EQ(r.RealSyn, 0);
    EXPECT_TRUE(r.HeaderRecords.empty());
}

// Every child node of the document element is a script, a comment or text included.
TEST(CompileBuild, EveryChildNodeOfTheDocumentElementIsAScript) {
    const auto r = Compile(LoadedState(), "<scripts><!-- note --><a NameAttr=\"n\"/>tail</scripts>");
    EXPECT_EQ(r.HeaderRecords.size(), 3u);
    // Comment, element and text each cost as much as an empty script: 3 * 7 = 21 records, and 3 *
    // 2 = 6 for RealSyn.
    EXPECT_EQ(r.SyntaxBlock.Size(), 21u * 20);
    EXPECT_EQ(r.CurrentSyntaxNumber, -7309 + 21);
    EXPECT_EQ(r.RealSyn, 6);
    // The comment's attributes read as empty: no name, type 0.
    EXPECT_EQ(r.HeaderRecords[0].Bytes().substr(0, 0x24), std::string(0x24, '\0'));
    EXPECT_EQ(r.HeaderRecords[1].Bytes().substr(0, 2), std::string("n\0", 2));
}

TEST(CompileBuild, HeaderFieldsTakeTheLowSixteenBits) {
    const auto r = Compile(LoadedState(),
                           R"(<s><a NameAttr="abcdefghijklmnopqrstuvwxyz01234" TypeAttr="70000" ReTypeAttr="-1"/></s>)");
    ASSERT_EQ(r.HeaderRecords.size(), 1u);
    const std::string_view h = r.HeaderRecords[0].Bytes();
    // The name has 31 bytes, the longest that still leaves room for a zero byte in the 32-byte
    // field. One byte more is refused, as the NameOf32Bytes case shows.
    EXPECT_EQ(h.substr(0, 32), std::string("abcdefghijklmnopqrstuvwxyz01234") + '\0');
    // 70000 is 0x11170, of which 0x1170 remains, stored as 70 11; -1 becomes FF FF. The begin call
    // node follows as slot 4 and number -7305.
    EXPECT_EQ(HexOf(h.substr(0x20, 8)), Hex("70 11 FF FF 04 00 77 E3"));
    // The begin call node's value type is the ReturnType.
    EXPECT_EQ(HexOf(r.SyntaxBlock.Bytes().substr(4 * 20 + 4, 2)), Hex("FF FF"));
}

TEST(CompileBuild, InputIsUtf8WhateverItsDeclarationSays) {
    const auto r = Compile(LoadedState(),
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                           "<s><a NameAttr=\"\xC3\xA9\"><ScriptCommand Command=\"\xC3\xA9t\xC3\xA9\"/></a></s>");
    // The bytes C3 A9 must pass through unchanged. Decoding them as ISO-8859-1 would turn each
    // into a character of its own and lengthen the text, so the count of 12 would be wrong too.
    EXPECT_EQ(HexOf(r.StrBlock.Bytes()), Hex("62 65 67 69 6E 00 C3 A9 74 C3 A9 00"));
    EXPECT_EQ(r.LengthIntoStrings, 12);
    EXPECT_EQ(HexOf(r.HeaderRecords[0].Bytes().substr(0, 3)), Hex("C3 A9 00"));
}

TEST(CompileBuild, ExactlyTheRecordLimitIsAccepted) {
    // 1,044 empty scripts make 7,308 records; one value makes 7,309.
    std::string input = "<s><a><ScriptValue ValueType=\"7\" Value=\"1\"/></a>";
    for (int i = 1; i < 1044; ++i) {
        input += "<a/>";
    }
    input += "</s>";
    const auto r = Compile(LoadedState(), input);
    EXPECT_EQ(r.SyntaxBlock.Size(), 7309u * 20);
    // 7,309 records bring the counter from -7309 to exactly 0. The last record is slot 7308 with
    // number -1, which puts the last script's begin name node in slot 7307 and its begin call node
    // in slot 7306.
    EXPECT_EQ(r.CurrentSyntaxNumber, 0);
    // The last begin name node takes -2, its begin call node -3.
    EXPECT_EQ(r.SyntaxBlock.Int16Value(7307 * 20), -2);
    EXPECT_EQ(r.HeaderRecords.back().Int16Value(0x26), -3);
    EXPECT_EQ(r.HeaderRecords.back().Int16Value(0x24), 7306);
}

TEST(CompileBuild, ThousandLevelsAreAccepted) {
    std::string input = "<s><a>";
    // The loop starts at 2 because the script element is itself level 1 below the document
    // element. That leaves 999 commands of two records each, on top of the script's own seven.
    for (int i = 2; i <= compiler::kMaxNestingDepth; ++i) {
        input += "<ScriptCommand Command=\"c\">";
    }
    for (int i = 2; i <= compiler::kMaxNestingDepth; ++i) {
        input += "</ScriptCommand>";
    }
    input += "</a></s>";
    const auto r = Compile(LoadedState(), input);
    EXPECT_EQ(r.SyntaxBlock.Size(), (7u + 2 * 999) * 20);
}

// Refusals: the right error with a plain message, and the state as it was.
struct Refusal {
    const char* name;
    // Runs on a freshly loaded state just before the call, to bring about the condition under
    // test. Cases whose fault lies in the XML leave the state alone.
    std::function<void(scenario::ScenarioState&)> prepare;
    std::string input;
    std::vector<std::string> messageParts;
};

// The first script holds all the values and the others are empty, so the record count is 7 *
// scripts + values. For 1044 and 2 that is 7,310, one over the limit.
std::string ScriptsWithValues(int scripts, int values) {
    std::string s = "<s><a>";
    for (int i = 0; i < values; ++i) {
        s += "<GlobalValue/>";
    }
    s += "</a>";
    for (int i = 1; i < scripts; ++i) {
        s += "<a/>";
    }
    return s + "</s>";
}

class CompileRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CompileRefusal, RefusesWithAPlainMessageAndKeepsTheState) {
    const Refusal& c = GetParam();
    auto state = LoadedState();
    c.prepare(state);
    // Copied after prepare has run, so the final comparison covers the prepared state, including
    // the odd values some cases set.
    const auto before = state;
    try {
        (void)Compile(state, c.input);
        FAIL() << "no refusal";
    } catch (const platform::RefusedError& e) {
        const std::string message = e.what();
        for (const auto& part : c.messageParts) {
            EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;
        }
    }
    EXPECT_EQ(state, before);
}

const char* const kFresh = "freshly started tool and a scenario without script texts";

// The state cases use a valid document and the XML cases a valid state, so just one thing can
// cause each refusal. The reported script number counts from 1.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CompileRefusal,
    ::testing::Values(
        Refusal{"NoScenario", [](auto& s) { s = scenario::ScenarioState(); }, kWorkedExample,
                {"no scenario is loaded"}},
        Refusal{"CounterAdvanced", [](auto& s) { s.CurrentSyntaxNumber = -7299; }, kWorkedExample,
                {"already succeeded", "-7299", kFresh}},
        Refusal{"RealSynCounted", [](auto& s) { s.RealSyn = 5; }, kWorkedExample,
                {"already succeeded", kFresh}},
        Refusal{"StringBufferHoldsTexts",
                [](auto& s) { s.StrBlock = testsupport::BlockOf(std::string("begin\0", 6)); },
                kWorkedExample, {"already succeeded", "6 bytes", kFresh}},
        Refusal{"ScenarioHoldsTexts",
                [](auto& s) { s.ScriptTableSize = 0x406; s.LengthIntoStrings = 6; },
                kWorkedExample, {"already holds script texts", "0x406", kFresh}},
        Refusal{"SizeFieldBelowTrailer",
                [](auto& s) { s.ScriptTableSize = 0x3FF; s.LengthIntoStrings = -1; },
                kWorkedExample, {"0x3FF", "below 0x400", kFresh}},
        Refusal{"NameOf32Bytes", [](auto&) {},
                R"(<s><a/><a NameAttr="abcdefghijklmnopqrstuvwxyz012345"/></s>)",
                {"script 2", "abcdefghijklmnopqrstuvwxyz012345", "32 bytes", "31"}},
        Refusal{"OneRecordTooMany", [](auto&) {}, ScriptsWithValues(1044, 2),
                {"7310", "7309"}},
        Refusal{"TooDeep", [](auto&) {}, NestedXml(compiler::kMaxNestingDepth + 1), {"1000"}},
        Refusal{"FarTooDeep", [](auto&) {}, NestedXml(200000), {"1000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileBuild, MalformedXmlGivesTheParserPosition) {
    auto state = LoadedState();
    const auto before = state;
    try {
        (void)Compile(state, "<s>\n<a>\n</s>");
        FAIL() << "no error";
    } catch (const platform::MalformedXmlError& e) {
        // The closing tag that does not match the open <a> stands on the third line.
        EXPECT_EQ(e.Line(), 3);
        EXPECT_GT(e.Column(), 0);
        const std::string message = e.what();
        EXPECT_NE(message.find("Input"), std::string::npos) << message;
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    }
    // Empty input has no document element, so it counts as malformed, not as a document without
    // scripts.
    EXPECT_THROW((void)Compile(state, ""), platform::MalformedXmlError);
    EXPECT_EQ(state, before);
}

// The scenario check comes before the XML is looked at.
TEST(CompileBuild, NoScenarioIsReportedBeforeMalformedXml) {
    try {
        (void)Compile(scenario::ScenarioState(), "<broken");
        FAIL() << "no error";
    } catch (const platform::RefusedError& e) {
        // The input is malformed as well, so the message text is what proves which check came
        // first.
        EXPECT_NE(std::string(e.what()).find("no scenario is loaded"), std::string::npos) << e.what();
    }
}

}  // namespace
