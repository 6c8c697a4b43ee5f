// The node view's look-up: the eight detail texts for a row, or the message.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/NodeView.h"
#include "compiler/Convert.h"
#include "scenario/Records.h"
#include "scenario/ScenarioState.h"
#include "support/SyntaxNode.h"

namespace {

using Fields = std::array<std::string, 8>;

// The parameters follow the order in which the texts are shown, with the kid last, while
// SyntaxNode takes the kid before the value, so the call swaps those two.
scenario::Syntax Node(int32_t id, int32_t engine, int32_t valueType, int32_t expType, int32_t sib,
                      int32_t value, int32_t kid) {
    scenario::Syntax s = testsupport::SyntaxNode(id, engine, valueType, expType, sib, kid, value, "cmd");
    // ScriptTableOffset and offset get values no other field uses, so if either were shown the
    // exact comparison of all eight texts would fail. The sixth text is the constant "useless"
    // instead.
    s.ScriptTableOffset = 999;  // never shown
    s.offset = 888;             // never shown
    return s;
}

// A miss has two halves: no fields at all, and the whole message word for word.
void ExpectMissing(const app::NodeViewResult& r) {
    EXPECT_FALSE(r.fields.has_value());
    EXPECT_EQ(r.message,
              "The item you selected does not exist, please include details on the map, script, "
              "and syntax in a error report.");
}

TEST(NodeView, FoundNodeFillsTheFieldsInOrder) {
    scenario::ScenarioState state;
    state.SyntaxCache.push_back(Node(-7000, 2, 7, 8, -6998, -255, -6999));
    // The index maps an identity to a position in SyntaxCache, so 0 here means the first element,
    // not an identity.
    state.SyntaxByIdent[-7000] = 0;
    const app::NodeViewResult r = app::LookupNode(state, "-7000");
    ASSERT_TRUE(r.fields.has_value());
    EXPECT_EQ(*r.fields, (Fields{"-7000", "2", "7", "8", "-6998", "useless", "-255", "-6999"}));
    EXPECT_TRUE(r.message.empty());
    // A second selection of the same row gives the same texts.
    EXPECT_EQ(app::LookupNode(state, "-7000").fields, r.fields);
}

TEST(NodeView, DefaultsShowAsMinusOneAndZero) {
    scenario::ScenarioState state;
    // A default node has identity 0, engine -1 and sibling -1, and the expected texts below pin
    // those defaults.
    state.SyntaxCache.emplace_back();
    state.SyntaxByIdent[0] = 0;
    const app::NodeViewResult r = app::LookupNode(state, "0");
    ASSERT_TRUE(r.fields.has_value());
    EXPECT_EQ(*r.fields, (Fields{"0", "-1", "0", "0", "-1", "useless", "0", "0"}));
}

TEST(NodeView, MissingIdentityOrPositionGivesTheMessage) {
    scenario::ScenarioState state;
    ExpectMissing(app::LookupNode(state, "-7000"));  // empty index, as after Open
    ExpectMissing(app::LookupNode(state, ""));       // no selection reads as 0
    state.SyntaxCache.push_back(Node(5, 0, 0, 0, -1, 0, 0));
    state.SyntaxByIdent[5] = 0;
    // The cache holds one node, so 0 is the only usable position. Identities 6 and 7 are in the
    // index and still have to give the message, which tests both ends of the range check.
    state.SyntaxByIdent[6] = 1;   // one past the last element
    state.SyntaxByIdent[7] = -2;  // below 0
    ExpectMissing(app::LookupNode(state, "4"));
    ExpectMissing(app::LookupNode(state, "6"));
    ExpectMissing(app::LookupNode(state, "7"));
    // Identity 5 is still found, so the misses above come from the bad positions and not from the
    // state as a whole.
    ASSERT_TRUE(app::LookupNode(state, "5").fields.has_value());
}

TEST(NodeView, SharedIdentityShowsTheLastNodeAdded) {
    scenario::ScenarioState state;
    // Both conversions below start at -6998, which this node already holds with value 1. The
    // look-up has to show 22 rather than 1 or 11, so the index must follow the newest node.
    state.SyntaxCache.push_back(Node(-6998, 1, 1, 1, -1, 1, 0));  // as a load leaves it
    state.SyntaxByIdent[-6998] = 0;
    const char* input =
        "<S><Script><ScriptValue ValueType=\"8\" ExpType=\"9\" Value=\"%\"/></Script></S>";
    // Each conversion works on its own copy, which leaves the template's % in place for the second
    // one.
    std::string first(input);
    first.replace(first.find('%'), 1, "11");
    std::string second(input);
    second.replace(second.find('%'), 1, "22");
    compiler::Convert(state, first, "-6998");
    compiler::Convert(state, second, "-6998");
    const app::NodeViewResult r = app::LookupNode(state, "-6998");
    ASSERT_TRUE(r.fields.has_value());
    EXPECT_EQ(*r.fields, (Fields{"-6998", "-1", "8", "9", "-1", "useless", "22", "0"}));
}

TEST(NodeView, EveryRowOfAConvertResolvesToItsNode) {
    scenario::ScenarioState state;
    const auto rows = compiler::Convert(
        state,
        "<S><Script TypeAttr=\"1\"><ScriptCommand Command=\"sleep\" EngineId=\"2\">"
        "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/></ScriptCommand></Script></S>",
        "40000");
    // Fixing the row count first keeps the loop below from passing on an empty list.
    ASSERT_EQ(rows.size(), 5u);
    for (const std::string& row : rows) {
        const app::NodeViewResult r = app::LookupNode(state, row);
        ASSERT_TRUE(r.fields.has_value()) << row;
        // The first text is the node's identity, so it must equal the row text that was looked up.
        EXPECT_EQ((*r.fields)[0], row);
    }
}

}  // namespace
