// The readers of the script-command XML that Build, Convert and the text rendering share.
#include <gtest/gtest.h>

#include <string>

#include "compiler/ScriptXml.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "support/NestedXml.h"

namespace {

using compiler::ParseScriptXml;
using testsupport::NestedXml;

// The fast path for decimal integers must read every text exactly as Val and ToInt32 do.
TEST(CompileScriptXml, NumberOfReadsAsValAndToInt32) {
    for (const char* text :
         {"", "0", "7", "-1", "+3", "30", "-0", "65541", "70000", "100000", "999999999",
          "-999999999", "1234567890", "2147483647", "2147483648", "-2147483649", "99999999999",
          "2.5", "-2.5", "1e3", " 5", "\t-6", "0x10", "0X1f", "12abc", "abc", "-", "+", "--1",
          "true", "5 ", "0005", "000000000012"}) {
        const int32_t expected = platform::ToInt32(platform::Val(text));
        EXPECT_EQ(compiler::NumberOf(text), expected) << '"' << text << '"';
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
    const auto [a, b, missing, n] =
        compiler::AttrTexts<4>(e.Attributes(), {"A", "B", "Missing", "N"});
    EXPECT_EQ(a, "x");
    EXPECT_EQ(b, "y");
    EXPECT_EQ(missing, "");
    EXPECT_EQ(n, "-12");
    // Asked in another order than they stand, and with a name repeated in the element.
    const auto doc2 = ParseScriptXml(R"(<r><e N="1" Z="2" A="3"/></r>)");
    const auto [z, a2, n2] = compiler::AttrTexts<3>(
        doc2.DocumentElement().FirstChild().Attributes(), {"Z", "A", "N"});
    EXPECT_EQ(z, "2");
    EXPECT_EQ(a2, "3");
    EXPECT_EQ(n2, "1");
    // A comment, a processing instruction and text: no name, no attributes.
    for (platform::XmlNode other = e.NextSibling(); !other.IsNull(); other = other.NextSibling()) {
        EXPECT_EQ(compiler::AttrText(other, "A"), "");
        EXPECT_EQ(compiler::AttrTexts<1>(other.Attributes(), {"A"})[0], "");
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

TEST(CompileScriptXml, NestingLimitCountsElementLevelsBelowTheDocumentElement) {
    const int limit = compiler::kMaxNestingDepth;
    EXPECT_NO_THROW(ParseScriptXml(NestedXml(limit)));
    // Text and comments inside the deepest element are no element level.
    EXPECT_NO_THROW(ParseScriptXml(NestedXml(limit, "text<!-- c -->")));
    EXPECT_THROW(ParseScriptXml(NestedXml(limit + 1)), platform::MalformedXmlError);
    // A deep branch after a shallow one is found as well.
    EXPECT_THROW(ParseScriptXml("<r><a/>" + NestedXml(limit + 1).substr(3)), platform::MalformedXmlError);
    try {
        ParseScriptXml(NestedXml(limit, "<deeper/>"));
        FAIL();
    } catch (const platform::MalformedXmlError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Input nests its elements more than 1000 levels below the document element "
                  "(line 1, column " + std::to_string(4 + 3 * limit) + ")");
    }
}

TEST(CompileScriptXml, MalformedInputIsNamed) {
    try {
        ParseScriptXml("<r>\n<a></b></r>");
        FAIL();
    } catch (const platform::MalformedXmlError& e) {
        EXPECT_STREQ(e.what(), "Input is not well-formed: mismatched tag (line 2, column 6)");
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 6);
    }
}

}  // namespace
