// Convert: rows of LB_go, the nodes appended to the node cache and their node index entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/Convert.h"
#include "compiler/ScriptXml.h"
#include "platform/Errors.h"
#include "scenario/Records.h"
#include "scenario/ScenarioState.h"
#include "support/NestedXml.h"
#include "support/SyntaxNode.h"

namespace {

using scenario::ScenarioState;
using scenario::Syntax;
using testsupport::NestedXml;
using Rows = std::vector<std::string>;

// Runs compiler::Convert on small script documents and compares three products: the returned rows
// of identities, the nodes appended to SyntaxCache, and the SyntaxByIdent entries that map an
// identity to its cache position. The third argument of Convert is the first identity as text, and
// the expected numbers count up from it. Identities are handed out on the way down the document,
// while nodes are appended on the way up, so row order and cache order differ. Tests share a sleep
// script with its five expected nodes, and a state that already holds nodes, to show what a
// conversion adds, overwrites or leaves alone.
constexpr auto Node = testsupport::SyntaxNode;

// A state with nodes from an earlier load, one of whose identities Convert will reuse.
ScenarioState StateWithTwoLoadedNodes() {
    ScenarioState state;
    // Identity -6998 is what the sleep argument gets when a conversion starts at -7000 (-7000 +
    // 2), so this node collides with a new one. Its 77 and "loaded" tell it apart from the
    // converted node, which holds 30.
    state.SyntaxCache.push_back(Node(-6998, 5, 8, 9, -1, 0, 77, "loaded"));
    state.SyntaxCache.push_back(Node(123, 5, 8, 9, -1, 0, 0, "other"));
    // Index values are positions in SyntaxCache, so these two lines must match the order of the
    // pushes above.
    state.SyntaxByIdent[-6998] = 0;
    state.SyntaxByIdent[123] = 1;
    return state;
}

// Every identity of the click maps to the node appended for it.
void ExpectIndexed(const ScenarioState& state, std::size_t first, std::size_t count) {
    // The range must not repeat an identity: the index holds one position per identity, so the
    // earlier of two duplicates would fail here.
    for (std::size_t p = first; p < first + count; ++p) {
        const int32_t id = state.SyntaxCache.at(p).ExpIdentity;
        // A failed ASSERT in a helper returns from the helper only. The calling test carries on,
        // but the at() below is not reached with a missing key.
        ASSERT_TRUE(state.SyntaxByIdent.contains(id)) << id;
        EXPECT_EQ(state.SyntaxByIdent.at(id), static_cast<int32_t>(p)) << id;
    }
}

constexpr const char* kSleepScript =
    "<Scripts>\n"
    "  <Script TypeAttr=\"1\" ReTypeAttr=\"4\" NameAttr=\"s\">\n"
    "    <ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">\n"
    "      <ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>\n"
    "    </ScriptCommand>\n"
    "  </Script>\n"
    "</Scripts>\n";

// Listed in cache order, not identity order: the argument comes before its call, and the begin
// pair comes last. From a start of -7000 the call takes -7000, its name node -6999, the argument
// -6998 and begin -6997 and -6996. The fifth argument of Node is the sibling link and the sixth is
// a call node's link to its name node. So -7000 leads to -6999, whose sibling link leads to the
// argument -6998, where -1 ends the chain.
const std::vector<Syntax> kSleepNodes = {
    Node(-6998, -1, 7, 9, -1, 0, 30, ""),
    Node(-7000, 2, 0, 8, -1, -6999, 0, "sleep"),
    Node(-6999, 2, 3, 9, -6998, 0, 0, "sleep"),
    Node(-6997, 0, 1, 8, -1, -6996, 0, "begin"),
    Node(-6996, 0, 2, 9, -7000, 0, 0, "begin"),
};

TEST(Convert, WorkedExampleRowsNodesAndIndex) {
    ScenarioState state = StateWithTwoLoadedNodes();
    ScenarioState untouched = state;

    const Rows rows = compiler::Convert(state, kSleepScript, "-7000");

    // The begin pair heads the rows although it is numbered last; the others follow in document
    // order.
    EXPECT_EQ(rows, (Rows{"-6997", "-6996", "-7000", "-6999", "-6998"}));
    ASSERT_EQ(state.SyntaxCache.size(), 7u);
    // The two loaded nodes keep positions 0 and 1, so the new ones fill 2 to 6.
    for (std::size_t i = 0; i < kSleepNodes.size(); ++i) {
        EXPECT_EQ(state.SyntaxCache[2 + i], kSleepNodes[i]) << "position " << 2 + i;
    }
    // The loaded entry for -6998 now names Convert's node; the other stays.
    EXPECT_EQ(state.SyntaxByIdent.at(-6998), 2);
    EXPECT_EQ(state.SyntaxByIdent.at(123), 1);
    // Two loaded entries plus five new ones, less the shared -6998, make six.
    EXPECT_EQ(state.SyntaxByIdent.size(), 6u);
    ExpectIndexed(state, 2, 5);
    // Nothing but the node cache and the node index changes.
    untouched.SyntaxCache = state.SyntaxCache;
    untouched.SyntaxByIdent = state.SyntaxByIdent;
    EXPECT_EQ(state, untouched);
}

// The one-line form also drops ReTypeAttr and NameAttr, so equality shows that neither these
// attributes nor the indentation between elements reaches the rows or nodes. Were whitespace
// counted as a node, the identities would shift.
TEST(Convert, SameDocumentOnOneLineGivesTheSameResult) {
    ScenarioState indented;
    ScenarioState oneLine;
    const Rows a = compiler::Convert(indented, kSleepScript, "-7000");
    const Rows b = compiler::Convert(
        oneLine,
        "<Scripts><Script TypeAttr=\"1\"><ScriptCommand Command=\"sleep\" EngineId=\"2\" "
        "ValueType=\"0\"><ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
        "</ScriptCommand></Script></Scripts>",
        "-7000");
    EXPECT_EQ(a, b);
    EXPECT_EQ(indented.SyntaxCache, oneLine.SyntaxCache);
}

// The first begin call node is -6997, so the second script starts at -6997 + 7 = -6990. The begin
// name node takes -6996, and -6995 to -6991 stay unused.
TEST(Convert, SecondScriptStartsSevenAfterTheBeginCallNode) {
    ScenarioState state;
    const Rows rows = compiler::Convert(
        state,
        "<Scripts>"
        "<Script TypeAttr=\"1\"><ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
        "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/></ScriptCommand></Script>"
        "<Script TypeAttr=\"3\"><ScriptValue ValueType=\"8\" ExpType=\"9\" Value=\"5\"/>"
        "<ScriptValue ValueType=\"0\" Value=\"x\"/></Script>"
        "</Scripts>",
        "-7000");

    // Each script's begin pair goes to the front of the rows and its statements to the end, so the
    // later script's pair comes first while the statements keep document order.
    EXPECT_EQ(rows, (Rows{"-6988", "-6987", "-6997", "-6996", "-7000", "-6999", "-6998", "-6990",
                          "-6989"}));
    std::vector<Syntax> expected = kSleepNodes;
    expected.push_back(Node(-6990, -1, 8, 9, -6989, 0, 5, ""));
    expected.push_back(Node(-6989, -1, 0, 0, -1, 0, 0, "x"));
    // The third argument of this node is the script's TypeAttr, 3 here and 1 for the first script.
    expected.push_back(Node(-6988, 0, 3, 8, -1, -6987, 0, "begin"));
    // Every begin name node points at the start identity of the click.
    expected.push_back(Node(-6987, 0, 2, 9, -7000, 0, 0, "begin"));
    EXPECT_EQ(state.SyntaxCache, expected);
    ExpectIndexed(state, 0, expected.size());
    EXPECT_EQ(state.SyntaxByIdent.size(), expected.size());
}

// With no statements the begin pair takes the first identities, 0 and 1. The begin name node still
// links to the start identity, which here is the begin call node itself.
TEST(Convert, EmptyStartingTextStartsAtZero) {
    ScenarioState state;
    const Rows rows = compiler::Convert(state, "<Scripts><Script/></Scripts>", "");
    EXPECT_EQ(rows, (Rows{"0", "1"}));
    EXPECT_EQ(state.SyntaxCache, (std::vector<Syntax>{Node(0, 0, 0, 8, -1, 1, 0, "begin"),
                                                      Node(1, 0, 2, 9, 0, 0, 0, "begin")}));
    ExpectIndexed(state, 0, 2);
}

TEST(Convert, CommentAmongStatementsIsAValueNode) {
    ScenarioState state;
    const Rows rows = compiler::Convert(
        state,
        "<Scripts><Script><ScriptValue ValueType=\"7\" ExpType=\"2\" Value=\"1\"/>"
        "<!-- note --><ScriptValue ValueType=\"7\" ExpType=\"2\" Value=\"2\"/></Script></Scripts>",
        "-1");
    // The comment uses up identity 0 and a place in the sibling chain, -1 to 0 to 1, but its text
    // is not kept. Skipping it would renumber what follows it, including the begin pair.
    EXPECT_EQ(rows, (Rows{"2", "3", "-1", "0", "1"}));
    EXPECT_EQ(state.SyntaxCache,
              (std::vector<Syntax>{Node(-1, -1, 7, 2, 0, 0, 1, ""), Node(0, -1, 0, 0, 1, 0, 0, ""),
                                   Node(1, -1, 7, 2, -1, 0, 2, ""),
                                   Node(2, 0, 0, 8, -1, 3, 0, "begin"),
                                   Node(3, 0, 2, 9, -1, 0, 0, "begin")}));
}

// The outer element takes 100 before its children take 101 to 103, so the next statement gets 104.
// In the cache the children precede it, and none of its own link fields points at them.
TEST(Convert, ValueElementWithChildrenHasThemNumberedAfterIt) {
    ScenarioState state;
    const Rows rows = compiler::Convert(
        state,
        "<Scripts><Script>"
        "<Other Value=\"v\"><ScriptCommand Command=\"c\" EngineId=\"4\" ValueType=\"6\"/>"
        "<ScriptValue ValueType=\"5\" Value=\"true\"/></Other>"
        "<ScriptCommand Command=\"d\" EngineId=\"9\"/>"
        "</Script></Scripts>",
        "100");
    EXPECT_EQ(rows, (Rows{"106", "107", "100", "101", "102", "103", "104", "105"}));
    EXPECT_EQ(state.SyntaxCache,
              (std::vector<Syntax>{
                  Node(101, 4, 6, 8, 103, 102, 0, "c"),    // last-but-one child: links to 103
                  Node(102, 4, 3, 9, -1, 0, 0, "c"),       // no arguments: no first-argument link
                  Node(103, -1, 5, 0, -1, 0, -255, ""),
                  Node(100, -1, 0, 0, 104, 0, 0, "v"),     // its sibling comes after its children
                  Node(104, 9, 0, 8, -1, 105, 0, "d"),
                  Node(105, 9, 3, 9, -1, 0, 0, "d"),
                  Node(106, 0, 0, 8, -1, 107, 0, "begin"),
                  Node(107, 0, 2, 9, 100, 0, 0, "begin"),
              }));
    ExpectIndexed(state, 0, 8);
}

TEST(Convert, ValueTable) {
    struct Case {
        const char* element;
        int32_t valueType;
        int32_t expType;
        int32_t scriptValue;
        const char* command;
    };
    // Type 5 turns the exact words true and false into -255 and -256, which differ only in the
    // lowest bit; "TRUE" does not match and stays as text with value 0. Types 6, 7 and 8 give a
    // number and an empty text, and 2.5 becomes 2. The type is compared in full: 65541 is 65536 +
    // 5, yet it is not handled as 5. For GlobalValue the text or number comes from Value, not from
    // ValueCommand.
    const Case cases[] = {
        {"<ScriptValue ValueType=\"5\" Value=\"true\"/>", 5, 0, -255, ""},
        {"<ScriptValue ValueType=\"5\" Value=\"false\" ExpType=\"3\"/>", 5, 3, -256, ""},
        {"<ScriptValue ValueType=\"5\" Value=\"TRUE\"/>", 5, 0, 0, "TRUE"},
        {"<ScriptValue ValueType=\"6\" Value=\"2.5\"/>", 6, 0, 2, ""},
        {"<ScriptValue ValueType=\"7\" Value=\"70000\"/>", 7, 0, 70000, ""},
        {"<ScriptValue ValueType=\"8\" Value=\"-123456789\"/>", 8, 0, -123456789, ""},
        {"<ScriptValue Value=\"some text\"/>", 0, 0, 0, "some text"},
        {"<ScriptValue ValueType=\"65541\" Value=\"true\"/>", 65541, 0, 0, "true"},
        {"<GlobalValue ValueType=\"2\" ExpType=\"1\" Value=\"9\" ValueCommand=\"g\"/>", 2, 1, 0,
         "9"},
        {"<GlobalValue ValueType=\"8\" Value=\"9\" ValueCommand=\"g\"/>", 8, 0, 9, ""},
        {"plain text", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh state puts the value node at position 0 with identity 0, followed by the two
        // begin nodes, hence the size of 3.
        ScenarioState state;
        compiler::Convert(state, std::string("<S><Script>") + c.element + "</Script></S>", "0");
        ASSERT_EQ(state.SyntaxCache.size(), 3u) << c.element;
        EXPECT_EQ(state.SyntaxCache[0], Node(0, -1, c.valueType, c.expType, -1, 0, c.scriptValue,
                                             c.command))
            << c.element;
    }
}

// 40000 does not fit a signed 16-bit number and would turn into -25536 if narrowed. The rows, the
// index key and the sibling links are each checked for the full value.
TEST(Convert, StartBeyondSixteenBitsStaysThirtyTwoBits) {
    ScenarioState state;
    const Rows rows = compiler::Convert(
        state, "<S><Script><ScriptCommand Command=\"x\"><a/></ScriptCommand></Script><Script/></S>",
        "40000");
    EXPECT_EQ(rows, (Rows{"40010", "40011", "40003", "40004", "40000", "40001", "40002"}));
    // The argument <a/> is appended first, so the call node sits at position 1 and its name node
    // at 2.
    EXPECT_EQ(state.SyntaxByIdent.at(40000), 1);
    EXPECT_EQ(state.SyntaxCache[2].SibExpPointer, 40002);
    EXPECT_EQ(state.SyntaxCache[6].SibExpPointer, 40000);
    ExpectIndexed(state, 0, 7);
}

TEST(Convert, CounterWrapsAroundThe32BitRange) {
    ScenarioState state;
    const Rows rows = compiler::Convert(
        state, "<S><Script><ScriptCommand Command=\"x\"><a/></ScriptCommand></Script><Script/></S>",
        "2147483646");
    // Counting runs 2147483646, 2147483647, then -2147483648 for the argument. The begin pair
    // takes -2147483647 and -2147483646, and the second script starts seven after the begin call
    // node, at -2147483640.
    EXPECT_EQ(rows, (Rows{"-2147483640", "-2147483639", "-2147483647", "-2147483646",
                          "2147483646", "2147483647", "-2147483648"}));
    EXPECT_EQ(state.SyntaxCache[1], Node(2147483646, 0, 0, 8, -1, 2147483647, 0, "x"));
    // The sibling link crosses the wrap: the name node holds the largest value and its argument
    // the smallest.
    EXPECT_EQ(state.SyntaxCache[2], Node(2147483647, 0, 3, 9, INT32_MIN, 0, 0, "x"));
    EXPECT_EQ(state.SyntaxCache[4].SibExpPointer, 2147483646);
    ExpectIndexed(state, 0, 7);
}

TEST(Convert, EmptyDocumentElementChangesNothing) {
    ScenarioState state = StateWithTwoLoadedNodes();
    const ScenarioState before = state;
    EXPECT_TRUE(compiler::Convert(state, "<Scripts/>", "-7000").empty());
    EXPECT_EQ(state, before);
}

// Starting twice from the same identity appends a second set of equal nodes at positions 5 to 9.
// The index keeps five entries, now naming the new set, so the first set is no longer reached
// through it.
TEST(Convert, SecondClickRepointsTheIndexAndKeepsOldNodes) {
    ScenarioState state;
    const Rows first = compiler::Convert(state, kSleepScript, "-7000");
    const Rows second = compiler::Convert(state, kSleepScript, "-7000");
    EXPECT_EQ(first, second);
    ASSERT_EQ(state.SyntaxCache.size(), 10u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(state.SyntaxCache[i], kSleepNodes[i]);
        EXPECT_EQ(state.SyntaxCache[5 + i], kSleepNodes[i]);
    }
    ExpectIndexed(state, 5, 5);
    EXPECT_EQ(state.SyntaxByIdent.size(), 5u);
}

TEST(Convert, RefusalsLeaveCacheAndIndexUnchanged) {
    // In order: no document, a mismatched end tag, two document elements, and nesting one level
    // too deep.
    const std::string inputs[] = {"", "<S><Script></S>", "<S/><T/>",
                                  NestedXml(compiler::kMaxNestingDepth + 1)};
    for (const std::string& input : inputs) {
        // A filled state is needed here, since a refusal that cleared the cache or index would go
        // unnoticed on an empty one.
        ScenarioState state = StateWithTwoLoadedNodes();
        const ScenarioState before = state;
        EXPECT_THROW(compiler::Convert(state, input, "-7000"), platform::Error)
            << input.substr(0, 40);
        EXPECT_EQ(state, before) << input.substr(0, 40);
    }
    ScenarioState state;
    EXPECT_THROW(compiler::Convert(state, "<S><a></S>", "0"), platform::MalformedXmlError);
    EXPECT_THROW(compiler::Convert(state, NestedXml(compiler::kMaxNestingDepth + 1), "0"),
                 platform::MalformedXmlError);
}

TEST(Convert, NestingAtTheLimitIsWalked) {
    ScenarioState state;
    const int levels = compiler::kMaxNestingDepth;
    const Rows rows = compiler::Convert(state, NestedXml(levels), "0");
    // The outermost <e> is the script; each level below it is one value node.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(levels - 1 + 2));
    EXPECT_EQ(rows[0], std::to_string(levels - 1));
    EXPECT_EQ(rows[2], "0");
    EXPECT_EQ(rows.back(), std::to_string(levels - 2));
    // Post-order: the deepest value comes first.
    EXPECT_EQ(state.SyntaxCache.front().ExpIdentity, levels - 2);
    ExpectIndexed(state, 0, rows.size());
}

}  // namespace
