// The statement walker and its value branches, record by record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_test_util.h"
#include "compiler/ScriptXml.h"
#include "compiler/XmlBuild.h"

namespace {

using compiler::BuildWork;
using compiletest::Hex;
using compiletest::RecordHex;
using testsupport::HexOf;

// A working buffer as it stands after "begin" and its zero byte (6 bytes), or any length.
BuildWork WorkAt(int32_t length) {
    // strings and length must agree, because new text is appended at length and its offset is
    // recorded from there. The tests compare only the bytes from that point on. syntax starts
    // empty, whatever counter the walk begins with.
    BuildWork w;
    w.syntax.SetLittleEndian(true);
    w.strings = platform::MemoryBlock(static_cast<std::size_t>(length));
    w.length = length;
    // Links turn a number into a slot by subtracting origin: -7305 is slot 4. The slots in the
    // expected records therefore count from origin and not from the start of this test's buffer,
    // where number -7305 sits at index 0.
    w.origin = -7309;
    return w;
}

struct Walked {
    BuildWork work;
    // The counter after the walk, which is the number the next record would take.
    int32_t result = 0;
};

// Walks the children of the one script element in `<r><s>statements</s></r>`.
Walked Walk(const std::string& statements, int32_t counter, int32_t length) {
    // The wrapper supplies the document element and the script element, so the statements stand
    // where they would in a real document. The XML must stay parsed while XmlBuild walks its
    // nodes, hence the local variable.
    const auto doc = compiler::ParseScriptXml("<r><s>" + statements + "</s></r>");
    Walked out{WorkAt(length), 0};
    out.result = compiler::XmlBuild(out.work, doc.DocumentElement().FirstChild(), counter);
    return out;
}

std::vector<std::string> Records(const BuildWork& w) {
    std::vector<std::string> out;
    // A size that is no multiple of 20 would show up as a shorter last entry, so comparing the
    // lists also catches a partial record, as well as a missing or extra one.
    for (std::size_t i = 0; i * 20 < w.syntax.Size(); ++i) {
        out.push_back(RecordHex(w.syntax, i));
    }
    return out;
}

std::vector<std::string> Hexes(std::initializer_list<const char*> literals) {
    std::vector<std::string> out;
    for (const char* l : literals) {
        out.push_back(Hex(l));
    }
    return out;
}

TEST(CompileWalker, TwoCommandsWithTwoValues) {
    const auto r = Walk(
        "<ScriptCommand Command=\"abc\" EngineId=\"3\" ValueType=\"0\">"
        "<ScriptValue ValueType=\"7\" Value=\"1\"/><ScriptValue ValueType=\"7\" Value=\"2\"/>"
        "</ScriptCommand>"
        "<ScriptCommand Command=\"de\" EngineId=\"4\" ValueType=\"0\"/>",
        -7305, 6);
    // Two commands give two records each and the two values one each, so the counter rises by 6
    // from -7305.
    EXPECT_EQ(r.result, -7299);
    EXPECT_EQ(r.work.realSyn, 6);
    // The names take 4 and 3 bytes with their zero bytes, so 6 + 4 + 3 = 13. The integer values
    // append nothing.
    EXPECT_EQ(r.work.length, 13);
    EXPECT_EQ(HexOf(r.work.strings.Bytes().substr(6)), Hex("61 62 63 00 64 65 00"));
    // A call node's last four bytes point at its name node: 05 00 78 E3 is slot 5, number -7304.
    // Its link at +0x08 goes to the next command, 7B E3, past its own values. Sibling links fill
    // in only the number and leave FF FF in the slot half; a last sibling keeps FF in all four
    // bytes. The name node links on to the first value with both halves.
    EXPECT_EQ(Records(r.work),
              Hexes({"77 E3 03 00 00 00 08 00 FF FF 7B E3 06 00 00 00 05 00 78 E3",
                     "78 E3 03 00 02 00 09 00 06 00 79 E3 06 00 00 00 00 00 00 00",
                     "79 E3 07 00 07 00 09 00 FF FF 7A E3 0A 00 00 00 01 00 FF FF",
                     "7A E3 07 00 07 00 09 00 FF FF FF FF 0A 00 00 00 02 00 FF FF",
                     "7B E3 04 00 00 00 08 00 FF FF FF FF 0A 00 00 00 09 00 7C E3",
                     // identity half of the last name node: never written, zero
                     "7C E3 04 00 02 00 09 00 0A 00 00 00 0A 00 00 00 00 00 00 00"}));
}

TEST(CompileWalker, NestedCommandLinksPastItsArgument) {
    const auto r = Walk(
        "<ScriptCommand Command=\"a\" EngineId=\"1\" ValueType=\"0\">"
        "<ScriptCommand Command=\"b\" EngineId=\"2\" ValueType=\"0\">"
        "<ScriptValue ValueType=\"8\" Value=\"5\"/></ScriptCommand>"
        "<ScriptValue ValueType=\"7\" Value=\"3\"/>"
        "</ScriptCommand>",
        -7305, 6);
    EXPECT_EQ(r.result, -7299);
    EXPECT_EQ(r.work.realSyn, 6);
    EXPECT_EQ(r.work.length, 10);
    // The inner call node, third record, links to 7C E3, the value that follows it in the outer
    // command, and skips 7B E3, its own argument. Text offsets show the order of appending: "a" at
    // 6, "b" at 8, and both values record 10, the length when they were built.
    EXPECT_EQ(Records(r.work),
              Hexes({"77 E3 01 00 00 00 08 00 FF FF FF FF 06 00 00 00 05 00 78 E3",
                     "78 E3 01 00 02 00 09 00 06 00 79 E3 06 00 00 00 00 00 00 00",
                     "79 E3 02 00 00 00 08 00 FF FF 7C E3 08 00 00 00 07 00 7A E3",
                     "7A E3 02 00 02 00 09 00 08 00 7B E3 08 00 00 00 00 00 00 00",
                     "7B E3 08 00 08 00 09 00 FF FF FF FF 0A 00 00 00 05 00 00 00",
                     "7C E3 07 00 07 00 09 00 FF FF FF FF 0A 00 00 00 03 00 FF FF"}));
}

// One value element as the last (only) child, numbered -7303 with LengthIntoStrings 12.
struct ValueCase {
    const char* name;
    const char* element;
    const char* record;
    // Literals with the s suffix keep the zero byte, which a plain C string would lose. "\0"s
    // therefore means that an empty text was appended, one byte long, while "" means nothing was.
    std::string text;  // appended to the string buffer, zero byte included; empty: none
};

class CompileValueNode : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CompileValueNode, RecordAndText) {
    const ValueCase& c = GetParam();
    // -7303 is slot 6 and is stored as 79 E3. Length 12 appears as 0C in every expected record,
    // whether or not the value appends a text.
    const auto r = Walk(c.element, -7303, 12);
    EXPECT_EQ(r.result, -7302);
    EXPECT_EQ(r.work.realSyn, 1);
    ASSERT_EQ(r.work.syntax.Size(), 20u);
    EXPECT_EQ(RecordHex(r.work.syntax, 0), Hex(c.record));
    EXPECT_EQ(r.work.strings.Bytes().substr(12), c.text);
    EXPECT_EQ(r.work.length, 12 + static_cast<int32_t>(c.text.size()));
}

using namespace std::string_literals;

// The last four bytes show how wide each write is. A 16-bit integer leaves FF FF behind it, and
// true or false writes one byte and leaves three. Floats and 32-bit integers fill all four, and a
// script value of text type has zeros. The full ValueType picks the branch, but only its low 16
// bits are stored: 65541 is 0x10005, so it is recorded as 5 yet handled as text. Where a global
// value appends a text, that text is its ValueCommand and not its Value.
INSTANTIATE_TEST_SUITE_P(
    Values, CompileValueNode,
    ::testing::Values(
        ValueCase{"Int16", R"(<ScriptValue ValueType="7" ExpType="9" Value="30"/>)",
                  "79 E3 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 1E 00 FF FF", ""},
        ValueCase{"ExpTypeIgnored", R"(<ScriptValue ValueType="7" ExpType="3" Value="30"/>)",
                  "79 E3 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 1E 00 FF FF", ""},
        ValueCase{"Int16LowBits", R"(<ScriptValue ValueType="7" Value="70000"/>)",
                  "79 E3 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 70 11 FF FF", ""},
        ValueCase{"Int16Negative", R"(<ScriptValue ValueType="7" Value="-2"/>)",
                  "79 E3 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 FE FF FF FF", ""},
        ValueCase{"True", R"(<ScriptValue ValueType="5" Value="true"/>)",
                  "79 E3 05 00 05 00 09 00 FF FF FF FF 0C 00 00 00 01 FF FF FF", ""},
        ValueCase{"False", R"(<ScriptValue ValueType="5" Value="false"/>)",
                  "79 E3 05 00 05 00 09 00 FF FF FF FF 0C 00 00 00 00 FF FF FF", ""},
        ValueCase{"TruthOtherText", R"(<ScriptValue ValueType="5" Value="yes"/>)",
                  "79 E3 05 00 05 00 09 00 FF FF FF FF 0C 00 00 00 00 00 FF FF", "yes\0"s},
        ValueCase{"TruthCaseSensitive", R"(<ScriptValue ValueType="5" Value="True"/>)",
                  "79 E3 05 00 05 00 09 00 FF FF FF FF 0C 00 00 00 00 00 FF FF", "True\0"s},
        ValueCase{"Float2", R"(<ScriptValue ValueType="6" Value="2"/>)",
                  "79 E3 06 00 06 00 09 00 FF FF FF FF 0C 00 00 00 00 00 00 40", ""},
        ValueCase{"FloatMinus1", R"(<ScriptValue ValueType="6" Value="-1"/>)",
                  "79 E3 06 00 06 00 09 00 FF FF FF FF 0C 00 00 00 00 00 80 BF", ""},
        ValueCase{"Float30", R"(<ScriptValue ValueType="6" Value="30"/>)",
                  "79 E3 06 00 06 00 09 00 FF FF FF FF 0C 00 00 00 00 00 F0 41", ""},
        ValueCase{"FloatFractionDropped", R"(<ScriptValue ValueType="6" Value="2.5"/>)",
                  "79 E3 06 00 06 00 09 00 FF FF FF FF 0C 00 00 00 00 00 00 40", ""},
        ValueCase{"Int32", R"(<ScriptValue ValueType="8" Value="100000"/>)",
                  "79 E3 08 00 08 00 09 00 FF FF FF FF 0C 00 00 00 A0 86 01 00", ""},
        ValueCase{"TextType", R"(<ScriptValue ValueType="0" Value="hello"/>)",
                  "79 E3 00 00 00 00 09 00 FF FF FF FF 0C 00 00 00 00 00 00 00", "hello\0"s},
        ValueCase{"LowBitsFiveIsText", R"(<ScriptValue ValueType="65541" Value="abc"/>)",
                  "79 E3 05 00 05 00 09 00 FF FF FF FF 0C 00 00 00 00 00 00 00", "abc\0"s},
        ValueCase{"NoAttributes", R"(<ScriptValue/>)",
                  "79 E3 00 00 00 00 09 00 FF FF FF FF 0C 00 00 00 00 00 00 00", "\0"s},
        ValueCase{"MultiByteText", R"(<ScriptValue ValueType="1" Value="é"/>)",
                  "79 E3 01 00 01 00 09 00 FF FF FF FF 0C 00 00 00 00 00 00 00", "\xC3\xA9\0"s},
        // Global value nodes: engine identity -1, expression type 13, slot half of N + 1 (7);
        // with no sibling the identity half is never written and stays zero.
        ValueCase{"GlobalTrue", R"(<GlobalValue ValueType="5" Value="true" ValueCommand="g"/>)",
                  "79 E3 FF FF 05 00 0D 00 07 00 00 00 0C 00 00 00 01 FF FF FF", ""},
        ValueCase{"GlobalFalse", R"(<GlobalValue ValueType="5" Value="false" ValueCommand="g"/>)",
                  "79 E3 FF FF 05 00 0D 00 07 00 00 00 0C 00 00 00 00 FF FF FF", ""},
        ValueCase{"GlobalTruthOther", R"(<GlobalValue ValueType="5" Value="12" ValueCommand="g"/>)",
                  "79 E3 FF FF 05 00 0D 00 07 00 00 00 0C 00 00 00 0C 00 FF FF", "g\0"s},
        ValueCase{"GlobalFloat", R"(<GlobalValue ValueType="6" Value="-1" ValueCommand="g"/>)",
                  "79 E3 FF FF 06 00 0D 00 07 00 00 00 0C 00 00 00 00 00 80 BF", ""},
        ValueCase{"GlobalInt16", R"(<GlobalValue ValueType="7" Value="70000" ValueCommand="g"/>)",
                  "79 E3 FF FF 07 00 0D 00 07 00 00 00 0C 00 00 00 70 11 FF FF", ""},
        ValueCase{"GlobalInt32", R"(<GlobalValue ValueType="8" Value="100000" ValueCommand="g"/>)",
                  "79 E3 FF FF 08 00 0D 00 07 00 00 00 0C 00 00 00 A0 86 01 00", ""},
        ValueCase{"GlobalTextType", R"(<GlobalValue ValueType="0" Value="3" ValueCommand="gv"/>)",
                  "79 E3 FF FF 00 00 0D 00 07 00 00 00 0C 00 00 00 03 00 FF FF", "gv\0"s},
        ValueCase{"GlobalLowBitsFive", R"(<GlobalValue ValueType="65541" Value="true" ValueCommand="g"/>)",
                  "79 E3 FF FF 05 00 0D 00 07 00 00 00 0C 00 00 00 00 00 FF FF", "g\0"s},
        ValueCase{"GlobalNoAttributes", R"(<GlobalValue/>)",
                  "79 E3 FF FF 00 00 0D 00 07 00 00 00 0C 00 00 00 00 00 FF FF", "\0"s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileWalker, GlobalValueFollowedBySiblingIsWholeReference) {
    const auto r = Walk(R"(<GlobalValue ValueType="8" Value="100000" ValueCommand="unused"/>)"
                        R"(<ScriptValue ValueType="7" Value="1"/>)",
                        -7300, 12);
    ASSERT_EQ(r.work.syntax.Size(), 40u);
    // -7300 is slot 9, so the link names slot 10 and number -7299, stored as 0A 00 7D E3. The slot
    // half is there without a sibling too; the sibling adds the number.
    EXPECT_EQ(RecordHex(r.work.syntax, 0),
              Hex("7C E3 FF FF 08 00 0D 00 0A 00 7D E3 0C 00 00 00 A0 86 01 00"));
    EXPECT_EQ(r.work.length, 12);  // ValueCommand not appended
}

TEST(CompileWalker, CommandWithoutAttributes) {
    const auto r = Walk("<ScriptCommand/>", -7305, 6);
    // A missing Command reads as empty text, but the command still gets its call node and name
    // node. The name node's link has slot 6 and a zero number, since no argument follows.
    EXPECT_EQ(Records(r.work),
              Hexes({"77 E3 00 00 00 00 08 00 FF FF FF FF 06 00 00 00 05 00 78 E3",
                     "78 E3 00 00 02 00 09 00 06 00 00 00 06 00 00 00 00 00 00 00"}));
    // The empty name still costs its zero byte, so the length goes from 6 to 7.
    EXPECT_EQ(r.work.length, 7);
    EXPECT_EQ(r.work.strings.Bytes().substr(6), std::string(1, '\0'));
}

TEST(CompileWalker, NothingToCompile) {
    // These inputs cover the ways a node can miss: a processing instruction is no element even
    // under the right name, names match by case, and an unknown element is entered but holds no
    // statement here. Counter, buffers and RealSyn must all stay at their start values.
    for (const char* statements :
         {"", "<!-- only a comment -->", "plain text", "<?ScriptCommand Command=\"x\"?>",
          "<scriptcommand Command=\"x\"/>", "<Other><Nested/></Other>"}) {
        const auto r = Walk(statements, -7305, 6);
        EXPECT_EQ(r.result, -7305) << statements;
        EXPECT_EQ(r.work.syntax.Size(), 0u) << statements;
        EXPECT_EQ(r.work.realSyn, 0) << statements;
        EXPECT_EQ(r.work.length, 6) << statements;
    }
}

// Nodes that make no record change no record and no link.
TEST(CompileWalker, CommentsAndTextChangeNothing) {
    const std::string plain =
        R"(<ScriptValue ValueType="7" Value="1"/><ScriptValue ValueType="7" Value="2"/>)"
        R"(<ScriptCommand Command="c" EngineId="9"><ScriptValue ValueType="7" Value="3"/></ScriptCommand>)";
    // The noise sits in three places: between siblings, inside a value and before a command's
    // first argument. None of it may use up a number, or all later records would shift.
    const std::string noisy =
        R"(<ScriptValue ValueType="7" Value="1"/><!-- between -->)"
        R"(<ScriptValue ValueType="7" Value="2">text inside</ScriptValue>)"
        R"(<ScriptCommand Command="c" EngineId="9"><!-- before --><ScriptValue ValueType="7" Value="3"/></ScriptCommand>)";
    const auto a = Walk(plain, -7305, 6);
    const auto b = Walk(noisy, -7305, 6);
    EXPECT_EQ(Records(a.work), Records(b.work));
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(RecordHex(b.work.syntax, 0),
              Hex("77 E3 07 00 07 00 09 00 FF FF 78 E3 06 00 00 00 01 00 FF FF"));
    EXPECT_EQ(RecordHex(b.work.syntax, 1),
              Hex("78 E3 07 00 07 00 09 00 FF FF 79 E3 06 00 00 00 02 00 FF FF"));
}

// The literal reading: the patch goes by position among all child nodes.
TEST(CompileWalker, LastStatementBeforeACommentIsPatchedWithTheNextNumber) {
    const auto r = Walk(R"(<ScriptValue ValueType="7" Value="1"/><!-- after -->)", -7305, 6);
    // The comment makes the value no longer the last child, so its link becomes 78 E3, the number
    // the next record would take, although no record follows here.
    EXPECT_EQ(RecordHex(r.work.syntax, 0),
              Hex("77 E3 07 00 07 00 09 00 FF FF 78 E3 06 00 00 00 01 00 FF FF"));
}

TEST(CompileWalker, StatementsInsideAnOtherElementAreCompiledInPlace) {
    const auto r = Walk(R"(<ScriptValue ValueType="7" Value="1"/>)"
                        R"(<Group><ScriptValue ValueType="7" Value="2"/><ScriptValue ValueType="7" Value="3"/></Group>)"
                        R"(<ScriptValue ValueType="7" Value="4"/>)",
                        -7305, 6);
    // Group itself takes no number, so four values move the counter from -7305 to -7301.
    EXPECT_EQ(r.result, -7301);
    // Being last is judged within the parent. The third value ends Group and keeps FF FF FF FF,
    // although a fourth follows outside it. The first links to 78 E3, which is the first value
    // inside Group.
    EXPECT_EQ(Records(r.work),
              Hexes({"77 E3 07 00 07 00 09 00 FF FF 78 E3 06 00 00 00 01 00 FF FF",
                     "78 E3 07 00 07 00 09 00 FF FF 79 E3 06 00 00 00 02 00 FF FF",
                     "79 E3 07 00 07 00 09 00 FF FF FF FF 06 00 00 00 03 00 FF FF",
                     "7A E3 07 00 07 00 09 00 FF FF FF FF 06 00 00 00 04 00 FF FF"}));
}

TEST(CompileWalker, DeepNestingIsWalkedWithoutTheCallStack) {
    std::string statements;
    // 999 commands under the script element reach the deepest level ParseScriptXml accepts; one
    // more and the parse would throw before the walker ran.
    constexpr int kLevels = 999;  // below the script element: levels 2 to 1000
    for (int i = 0; i < kLevels; ++i) {
        statements += "<ScriptCommand Command=\"c\">";
    }
    for (int i = 0; i < kLevels; ++i) {
        statements += "</ScriptCommand>";
    }
    const auto r = Walk(statements, -7305, 6);
    ASSERT_EQ(r.work.syntax.Size(), 20u * 2 * kLevels);
    // Each command makes a call node and a name node, so the result is -7305 + 1998 = -5307.
    EXPECT_EQ(r.result, -7305 + 2 * kLevels);
    // Each name node but the innermost names the next call node.
    for (int i = 0; i + 1 < kLevels; ++i) {
        // Level i has its call node at record 2i and its name node at 2i + 1, and +10 is the
        // number half of the link. For i = 0, record 1 must name -7303, the call node in record 2.
        const auto next = static_cast<int16_t>(-7305 + 2 * i + 2);
        ASSERT_EQ(r.work.syntax.Int16Value(static_cast<std::size_t>(20 * (2 * i + 1) + 10)), next);
    }
    // The innermost command has no argument, so the number half of its name node's link is never
    // written and stays zero.
    EXPECT_EQ(r.work.syntax.Int16Value(static_cast<std::size_t>(20 * (2 * kLevels - 1) + 10)), 0);
}

}  // namespace
