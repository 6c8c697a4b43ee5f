// The readers of the script-command XML that Build, Convert and the text rendering share.
#include <gtest/gtest.h>

#include <string>

#include "compiler/ScriptXml.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"

namespace {

using compiler::ParseScriptXml;

// The fast path for decimal integers must read every text exactly as Val and ToInt32 do.
TEST(CompileScriptXml, NumberOfReadsAsValAndToInt32) {
    for (const char* text :
         {"", "0", "7", "-1", "+3", "30", "-0", "65541", "70000", "100000", "999999999",
          "-999999999", "1234567890", "2147483647", "2147483648", "-2147483649", "99999999999",
          "2.5", "-2.5", "1e3", " 5", "\t-6", "0x10", "0X1f", "12abc", "abc", "-", "+", "--1",
          "true", "5 ", "0005", "000000000012"}) {
        const int32_t expected = platform::ToInt32(platform::Val(text));
        EXPECT_EQ(compiler::NumberOf(text), expected) << '"' << text << '"';
        EXPECT_EQ(compiler::NumberOf(std::string_view(text)), expected) << '"' << text << '"';
    }
}

TEST(CompileScriptXml, AttributesOfElementsAndOtherNodes) {
    const auto doc = ParseScriptXml(
        R"(<r><e A="x" N="-12" B="y" A2="z"/><!-- A="c" --><?pi A="p"?>text</r>)");
    const platform::XmlNode e = doc.DocumentElement().FirstChild();
    EXPECT_EQ(compiler::AttrText(e, "A"), "x");
    EXPECT_EQ(compiler::AttrText(e, std::string("B")), "y");
    EXPECT_EQ(compiler::AttrText(e, "Missing"), "");
    EXPECT_EQ(compiler::AttrNumber(e, "N"), -12);
    EXPECT_EQ(compiler::AttrNumber(e, "A"), 0);
    EXPECT_EQ(compiler::AttrNumber(e, "Missing"), 0);
    const auto [a, b, missing, n] = compiler::AttrTexts<4>(e, {"A", "B", "Missing", "N"});
    EXPECT_STREQ(a, "x");
    EXPECT_STREQ(b, "y");
    EXPECT_STREQ(missing, "");
    EXPECT_STREQ(n, "-12");
    // A comment, a processing instruction and text: no name, no attributes.
    for (platform::XmlNode other = e.NextSibling(); !other.IsNull(); other = other.NextSibling()) {
        EXPECT_EQ(compiler::AttrText(other, "A"), "");
        EXPECT_STREQ(compiler::AttrTexts<1>(other, {"A"})[0], "");
        EXPECT_FALSE(compiler::HasName(other, "pi"));
        EXPECT_FALSE(compiler::HasName(other, ""));
    }
}

TEST(CompileScriptXml, NamesMatchWholeAndByCase) {
    const auto doc = ParseScriptXml(
        "<r><ScriptCommand/><scriptcommand/><ScriptCommands/><Script/><?ScriptCommand?></r>");
    platform::XmlNode n = doc.DocumentElement().FirstChild();
    EXPECT_TRUE(compiler::HasName(n, compiler::kScriptCommand));
    for (n = n.NextSibling(); !n.IsNull(); n = n.NextSibling()) {
        EXPECT_FALSE(compiler::HasName(n, compiler::kScriptCommand));
    }
}

std::string Nested(int levels, const std::string& innermost = "") {
    std::string s = "<r>";
    for (int i = 0; i < levels; ++i) {
        s += "<e>";
    }
    s += innermost;
    for (int i = 0; i < levels; ++i) {
        s += "</e>";
    }
    return s + "</r>";
}

TEST(CompileScriptXml, NestingLimitCountsElementLevelsBelowTheDocumentElement) {
    const int limit = compiler::kMaxNestingDepth;
    EXPECT_NO_THROW(compiler::CheckNesting(ParseScriptXml(Nested(limit))));
    // Text and comments inside the deepest element are no element level.
    EXPECT_NO_THROW(compiler::CheckNesting(ParseScriptXml(Nested(limit, "text<!-- c -->"))));
    EXPECT_THROW(compiler::CheckNesting(ParseScriptXml(Nested(limit + 1))), platform::RefusedError);
    EXPECT_THROW(compiler::CheckNesting(ParseScriptXml(Nested(limit, "<deeper/>"))),
                 platform::RefusedError);
    // A deep branch after a shallow one is found as well.
    EXPECT_THROW(compiler::CheckNesting(ParseScriptXml("<r><a/>" + Nested(limit + 1).substr(3))),
                 platform::RefusedError);
}

TEST(CompileScriptXml, WalkBelowRootVisitsInDocumentOrderWithLevels) {
    const auto doc = ParseScriptXml("<r><a><b><c/></b><d/></a><!--x--><e/></r>");
    std::string seen;
    compiler::WalkBelowRoot(doc, [&](const pugi::xml_node& node, int level) {
        seen += (node.type() == pugi::node_element ? std::string(node.name()) : "#") +
                std::to_string(level) + " ";
    });
    EXPECT_EQ(seen, "a1 b2 c3 d2 #1 e1 ");
}

}  // namespace
