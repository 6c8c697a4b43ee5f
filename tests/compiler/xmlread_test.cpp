// XmlRead: the parenthesised text rendering of a script-command XML.
#include <gtest/gtest.h>

#include <string>

#include "compiler/ScriptXml.h"
#include "compiler/XmlRead.h"
#include "platform/Errors.h"
#include "platform/Xml.h"
#include "support/NestedXml.h"

namespace {

std::string RenderRoot(const std::string& xml, std::string_view prefix = "") {
    const platform::XmlDocument doc = compiler::ParseScriptXml(xml);
    return compiler::XmlRead(doc.DocumentElement(), prefix);
}

TEST(XmlRead, Renderings) {
    struct Case {
        const char* xml;  // rendered from its document element onto the empty text
        const char* text;
    };
    const Case cases[] = {
        {"<S/>", ""},
        // A script whose only statement is command c with value v.
        {"<S><ScriptCommand Command=\"c\"><ScriptValue Value=\"v\"/></ScriptCommand></S>",
         "(c v )\n"},
        // Command b around it: the inner group and its line end lie before b's ")".
        {"<S><ScriptCommand Command=\"b\"><ScriptCommand Command=\"c\"><ScriptValue Value=\"v\"/>"
         "</ScriptCommand></ScriptCommand></S>",
         "(b (c v )\n)\n"},
        {"<S><ScriptCommand Command=\"c\"/></S>", "(c )\n"},
        {"<S><ScriptCommand><ScriptValue/></ScriptCommand></S>", "(  )\n"},
        {"<S><GlobalValue Value=\"7\" ValueCommand=\"g\"/><ScriptValue Value=\"x\"/></S>",
         "7 x "},
        // Other names render Value, a blank and their children, without parentheses.
        {"<S><Other Value=\"o\"><ScriptValue Value=\"1\"/><ScriptCommand Command=\"k\"/></Other>"
         "<ScriptValue Value=\"2\"/></S>",
         "o 1 (k )\n2 "},
        // Nodes that are not elements have no Value attribute: a blank alone.
        {"<S><ScriptCommand Command=\"c\"><!-- note -->text</ScriptCommand></S>", "(c   )\n"},
        // A whole document: each script element gives its Value (mostly empty) and a blank.
        {"<Scripts>\n  <Script NameAttr=\"a\">\n    <ScriptCommand Command=\"sleep\">\n"
         "      <ScriptValue ValueType=\"7\" Value=\"30\"/>\n    </ScriptCommand>\n  </Script>\n"
         "  <Script Value=\"q\"/>\n</Scripts>",
         " (sleep 30 )\nq "},
        // Names match exactly, so a differently cased command is a plain value.
        {"<S><scriptcommand Command=\"c\" Value=\"w\"/></S>", "w "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderRoot(c.xml), c.text) << c.xml;
    }
}

TEST(XmlRead, ContinuesTheTextPassedIn) {
    const std::string prefix = "so far ";
    EXPECT_EQ(RenderRoot("<S/>", prefix), prefix);
    EXPECT_EQ(RenderRoot("<S><ScriptCommand Command=\"c\"/></S>", prefix), "so far (c )\n");
}

TEST(XmlRead, RendersTheChildrenOfAnyNodeGiven) {
    const platform::XmlDocument doc = compiler::ParseScriptXml(
        "<S><ScriptCommand Command=\"a\"><ScriptValue Value=\"1\"/></ScriptCommand></S>");
    const platform::XmlNode command = doc.DocumentElement().FirstChild();
    EXPECT_EQ(compiler::XmlRead(command, ""), "1 ");
    EXPECT_EQ(compiler::XmlRead(command.FirstChild(), "x"), "x");
}

TEST(XmlRead, MissingNodeRaises) {
    EXPECT_THROW(compiler::XmlRead(platform::XmlNode(), "x"), platform::MissingObjectError);
}

// `levels` commands c, each inside the one before.
std::string NestedCommands(int levels) {
    return testsupport::NestedXml(levels, "", "<ScriptCommand Command=\"c\">");
}

TEST(XmlRead, NestingLimit) {
    const int limit = compiler::kMaxNestingDepth;
    std::string expected;
    for (int i = 0; i < limit; ++i) expected += "(c ";
    for (int i = 0; i < limit; ++i) expected += ")\n";
    // The rendering recurses as deep as the parse allows, and no deeper.
    EXPECT_EQ(RenderRoot(NestedCommands(limit)), expected);
    EXPECT_THROW(RenderRoot(NestedCommands(limit + 1)), platform::MalformedXmlError);
}

}  // namespace
