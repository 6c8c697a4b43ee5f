// The XML parser and the document model built from its events.
#include "platform/Xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scratch.h"
#include "platform/Errors.h"
#include "platform/XmlParser.h"
#include "support/NestedXml.h"

using namespace platform;
using platform_test::Scratch;
using testsupport::NestedXml;

namespace {

constexpr int kDeep = 1000;

XmlDocument Parse(const std::string& text) { return XmlDocument::Parse(text, kDeep); }

// The child nodes of a node, first to last.
std::vector<XmlNode> Children(const XmlNode& node) {
    std::vector<XmlNode> children;
    for (XmlNode n = node.FirstChild(); !n.IsNull(); n = n.NextSibling()) children.push_back(n);
    return children;
}

TEST(Xml, WhitespaceOnlyTextIsDroppedAndOtherNodesKept) {
    const XmlDocument d = Parse(
        "<r>\n  <a x=\"1\"> keep me </a>\n  <!-- note -->\n  <?tool do it?>\n"
        "  <![CDATA[ <raw> ]]>\n  tail\n</r>");
    const XmlNode r = d.DocumentElement();
    EXPECT_EQ(r.Name(), "r");
    EXPECT_TRUE(r.IsElement());
    // a, the comment, the instruction, the CDATA section and the text "tail".
    const std::vector<XmlNode> children = Children(r);
    ASSERT_EQ(children.size(), 5u);
    const XmlNode a = children[0];
    EXPECT_EQ(a.Name(), "a");
    EXPECT_TRUE(a.IsElement());
    EXPECT_EQ(a.GetAttribute("x"), "1");
    ASSERT_EQ(Children(a).size(), 1u);  // " keep me "
    // Nodes that are not elements have no name, no attributes and no children.
    for (const XmlNode& n : {a.FirstChild(), children[1], children[2], children[3], children[4]}) {
        EXPECT_FALSE(n.IsElement());
        EXPECT_EQ(n.Name(), "");
        EXPECT_EQ(n.GetAttribute("x"), "");
        EXPECT_TRUE(n.Attributes().empty());
        EXPECT_FALSE(n.HasChildren());
    }
    EXPECT_EQ(r.FirstChild(), a);
    EXPECT_EQ(a.NextSibling(), children[1]);
    EXPECT_EQ(a.Next(), a.FirstChild());
    EXPECT_EQ(a.FirstChild().Next(), children[1]);
    EXPECT_TRUE(children[4].NextSibling().IsNull());
    EXPECT_TRUE(children[4].Next().IsNull());
    EXPECT_TRUE(r.NextSibling().IsNull());
}

// Each kind of node other than an element is kept on its own, whatever it holds.
TEST(Xml, CommentsInstructionsCdataAndTextAreNodes) {
    for (const char* body : {"<!-- note -->", "<!---->", "<?tool do it?>", "<?tool?>",
                             "<![CDATA[ <raw> ]]>", "<![CDATA[]]>", "tail", "&lt;"}) {
        const XmlDocument d = Parse(std::string("<r>\n  <a/>\n  ") + body + "\n</r>");
        const std::vector<XmlNode> children = Children(d.DocumentElement());
        ASSERT_EQ(children.size(), 2u) << body;
        EXPECT_TRUE(children[0].IsElement()) << body;
        EXPECT_FALSE(children[1].IsElement()) << body;
        EXPECT_EQ(children[1].Name(), "") << body;
    }
}

// Whitespace is judged on the characters a text holds once its references are resolved, and
// only XML's four characters count as whitespace.
TEST(Xml, WhitespaceIsJudgedOnResolvedCharacters) {
    const struct {
        const char* body;
        std::size_t nodes;  // the root's children
    } cases[] = {
        {"&#32;", 0},
        {" &#x9;&#10;&#13; ", 0},
        {"\xC2\xA0", 1},  // a no-break space is text
        {"&#xA0;", 1},
        {"\xE2\x80\xA8", 1},  // so is a line separator
        {"<![CDATA[]]>", 1},    // a CDATA section stays, even empty
        {" <![CDATA[ ]]> ", 1},
        {"a<![CDATA[b]]>c", 3},
        {"x&amp;y&#x41;\r\nz", 1},  // one text node across references and lines
        {" &#32; <!--c--> \n ", 1},  // the comment alone
    };
    for (const auto& c : cases) {
        const XmlDocument d = Parse(std::string("<r>") + c.body + "</r>");
        EXPECT_EQ(Children(d.DocumentElement()).size(), c.nodes) << c.body;
    }
}

TEST(Xml, AttributesInDocumentOrderMissingOnesEmpty) {
    const XmlDocument d = Parse("<r b=\"2\" a=\"\" c='&lt;&amp;&quot;&#65;'/>");
    const XmlNode r = d.DocumentElement();
    ASSERT_EQ(r.Attributes().size(), 3u);
    EXPECT_EQ(r.Attributes()[0].name, "b");
    EXPECT_EQ(r.Attributes()[1].name, "a");
    EXPECT_EQ(r.GetAttribute("a"), "");
    EXPECT_EQ(r.GetAttribute("b"), "2");
    EXPECT_EQ(r.GetAttribute("c"), "<&\"A");
    EXPECT_EQ(r.GetAttribute("B"), "");
    EXPECT_EQ(r.GetAttribute("d"), "");
    EXPECT_EQ(XmlNode().GetAttribute("a"), "");
}

// Tabs and line ends in an attribute value read as spaces; a declared default applies and a
// tokenised type is normalised, as XML says.
TEST(Xml, AttributeValuesAreNormalisedAsXmlSays) {
    const XmlDocument d = Parse(
        "<!DOCTYPE r [<!ATTLIST r t NMTOKENS #IMPLIED d CDATA \"dflt\">]>"
        "<r v=\"a\tb\nc&#9;d\" t=\"  x   y \"/>");
    const XmlNode r = d.DocumentElement();
    EXPECT_EQ(r.GetAttribute("v"), "a b c\td");
    EXPECT_EQ(r.GetAttribute("t"), "x y");
    EXPECT_EQ(r.GetAttribute("d"), "dflt");
}

TEST(Xml, DocumentOrderAndDepth) {
    const XmlDocument d = Parse("<r><a><b><c/></b><d/></a><!--x--><e/></r>");
    std::string seen;
    for (XmlNode n = d.DocumentElement(); !n.IsNull(); n = n.Next()) {
        seen += (n.IsElement() ? std::string(n.Name()) : "#") + std::to_string(n.Depth()) + " ";
    }
    EXPECT_EQ(seen, "r0 a1 b2 c3 d2 #1 e1 ");
}

TEST(Xml, OnlyTheDocumentElementsTreeIsKept) {
    const XmlDocument d = Parse("<?xml version=\"1.0\"?><!--top--><a><b/></a><?after x?><!--end-->");
    const XmlNode a = d.DocumentElement();
    EXPECT_EQ(a.Name(), "a");
    EXPECT_TRUE(a.NextSibling().IsNull());
    EXPECT_EQ(a.Next().Name(), "b");
    EXPECT_TRUE(a.Next().Next().IsNull());
}

// Text as typed is read as UTF-8: a declaration cannot make it another encoding.
TEST(Xml, TextIsReadAsUtf8WhateverItsDeclarationSays) {
    for (const char* declaration : {"ISO-8859-1", "UTF-16", "x-unknown"}) {
        const XmlDocument d = Parse(std::string("<?xml version=\"1.0\" encoding=\"") +
                                    declaration + "\"?><r v=\"caf\xC3\xA9\"/>");
        EXPECT_EQ(d.DocumentElement().GetAttribute("v"), "caf\xC3\xA9") << declaration;
    }
}

TEST(Xml, NestingLimitCountsElementLevelsBelowTheDocumentElement) {
    EXPECT_NO_THROW(XmlDocument::Parse(NestedXml(3, ""), 3));
    // Text, comments and CDATA inside the deepest element are no element level.
    EXPECT_NO_THROW(XmlDocument::Parse(NestedXml(3, "t<!--c--><?p?><![CDATA[x]]>"), 3));
    try {
        XmlDocument::Parse(NestedXml(3, "\n <deeper/>"), 3);
        FAIL() << "accepted";
    } catch (const MalformedXmlError& e) {
        EXPECT_STREQ(e.what(), "nests its elements more than 3 levels below the document "
                               "element (line 2, column 2)");
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 2);
    }
    // A deep document is built without recursion.
    EXPECT_NO_THROW(XmlDocument::Parse(NestedXml(200000, "x"), 200000));
}

struct Refused {
    std::string text;
    std::string message;  // what() exactly: the problem, then line and column
};

class XmlRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(XmlRefused, WithTheParsersDescriptionLineAndColumn) {
    const Refused& c = GetParam();
    try {
        Parse(c.text);
        FAIL() << "accepted: " << c.text;
    } catch (const MalformedXmlError& e) {
        EXPECT_EQ(e.what(), c.message) << c.text;
        EXPECT_NE(c.message.find("(line " + std::to_string(e.Line()) + ", column " +
                                std::to_string(e.Column()) + ")"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlRefused,
    ::testing::Values(
        Refused{"", "is not well-formed: no element found (line 1, column 1)"},
        Refused{"<!-- only -->", "is not well-formed: no element found (line 1, column 14)"},
        Refused{"<a/><b/>", "is not well-formed: junk after document element (line 1, column 5)"},
        Refused{"<a/>\n  stray", "is not well-formed: junk after document element (line 2, column 3)"},
        Refused{"<a>\n<b>\n</a>", "is not well-formed: mismatched tag (line 3, column 3)"},
        Refused{"<a>\n <b k=\"1\" j=\"2\" k=\"3\"/></a>",
                "is not well-formed: duplicate attribute (line 2, column 17)"},
        Refused{"<a>\r\n\r\n  <b x=1/></a>", "is not well-formed: not well-formed (invalid token) (line 3, column 8)"},
        // Columns count characters, not bytes.
        Refused{"<a>caf\xC3\xA9 <b x=1/></a>",
                "is not well-formed: not well-formed (invalid token) (line 1, column 14)"},
        Refused{"<a>&x;</a>", "is not well-formed: undefined entity (line 1, column 4)"},
        Refused{"<a v=\"<\"/>", "is not well-formed: not well-formed (invalid token) (line 1, column 7)"},
        Refused{"<a>&#0;</a>", "is not well-formed: reference to invalid character number (line 1, column 4)"},
        Refused{"<a>&#xD800;</a>", "is not well-formed: reference to invalid character number (line 1, column 4)"},
        Refused{"<a>\x01</a>", "is not well-formed: not well-formed (invalid token) (line 1, column 4)"},
        Refused{std::string("<a>\0</a>", 8), "is not well-formed: not well-formed (invalid token) (line 1, column 4)"},
        Refused{"<a>x & y</a>", "is not well-formed: not well-formed (invalid token) (line 1, column 7)"},
        Refused{"<a><!-- a -- b --></a>", "is not well-formed: not well-formed (invalid token) (line 1, column 13)"},
        Refused{"<a>]]></a>", "is not well-formed: not well-formed (invalid token) (line 1, column 6)"},
        Refused{"<!--c--><?xml version=\"1.0\"?><a/>",
                "is not well-formed: XML or text declaration not at start of entity (line 1, column 9)"},
        Refused{"<!DOCTYPE a [<!ELEMENT a (#PCDATA>]><a/>", "is not well-formed: syntax error (line 1, column 34)"},
        // Entities: none declared is expanded, no DTD is read.
        Refused{"<!DOCTYPE a [\n<!ENTITY e \"text\">]><a>&e;</a>",
                "declares the entity \"e\", and the tool expands no declared entity (line 2, column 12)"},
        Refused{"<!DOCTYPE a [<!ENTITY % p \"\">]><a/>",
                "declares the parameter entity \"p\", and the tool expands no declared entity (line 1, column 27)"},
        Refused{"<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>",
                "declares the entity \"e\", and the tool expands no declared entity (line 1, column 45)"},
        Refused{"<!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>",
                "relies on an external DTD or a parameter entity without standalone=\"yes\", and "
                "the tool reads no DTD (line 1, column 20)"},
        Refused{"<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>",
                "is not well-formed: undefined entity (line 1, column 69)"}));

TEST(Xml, AnUnusedExternalSubsetIsRefusedUnlessStandalone) {
    EXPECT_THROW(Parse("<!DOCTYPE a SYSTEM \"a.dtd\"><a/>"), MalformedXmlError);
    EXPECT_NO_THROW(Parse("<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a/>"));
    EXPECT_NO_THROW(Parse("<!DOCTYPE a [<!ELEMENT a ANY>]><a/>"));
}

// An exception from a handler ends the parse, crosses the parser unharmed and is raised as it
// was; no event follows it.
TEST(XmlParser, HandlerExceptionStopsTheParseAndIsRaised) {
    struct Throwing final : XmlHandler {
        int elements = 0;
        void StartElement(const char*, const char**) override {
            if (++elements == 2) throw RefusedError("second element");
        }
    } handler;
    try {
        ParseXml("<a><b/><c/><d/></a>", XmlSource::Characters, handler);
        FAIL();
    } catch (const RefusedError& e) {
        EXPECT_STREQ(e.what(), "second element");
    }
    EXPECT_EQ(handler.elements, 2);
}

// Byte positions are those of the bytes given, in the file's own encoding.
TEST(XmlParser, EventsCarryBytePositionsOfTheFile) {
    struct Recorder final : XmlHandler {
        std::vector<std::string> events;
        void Note(const std::string& what) {
            const XmlPosition p = EventPosition();
            events.push_back(what + "@" + std::to_string(EventOffset()) + "+" +
                             std::to_string(EventLength()) + " " + std::to_string(p.line) + ":" +
                             std::to_string(p.column));
        }
        void StartElement(const char* name, const char**) override { Note(std::string("<") + name); }
        void EndElement() override { Note(">"); }
        void CharacterData(std::string_view text) override { Note("'" + std::string(text) + "'"); }
    };
    const struct {
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        {"<r>a&#x42;\r\nc</r>",
         {"<r@0+3 1:1", "'a'@3+1 1:4", "'B'@4+6 1:5", "'\n'@10+2 1:11", "'c'@12+1 2:1", ">@13+4 2:2"}},
        // A byte order mark takes bytes but no column.
        {"\xEF\xBB\xBF<r/>", {"<r@3+4 1:1", ">@7+0 1:5"}},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>",
         {"<r@43+3 1:44", "'\xC3\xA9'@46+1 1:47", ">@47+4 1:48"}},
        {std::string("\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18),
         {"<r@2+6 1:1", "'\xC3\xA9'@8+2 1:4", ">@10+8 1:5"}},
    };
    for (const auto& c : cases) {
        Recorder r;
        ParseXml(c.bytes, XmlSource::FileBytes, r);
        EXPECT_EQ(r.events, c.events);
    }
}

// The second pass finds the place of markup by its byte offset, in the file's own encoding, and
// stops there: a fault further on does not matter to it.
TEST(XmlParser, PositionAtGivesTheLineAndColumnOfAnOffset) {
    const std::string text = "<r>\n  <a>caf\xC3\xA9<b/></a>\n</x>";
    EXPECT_EQ(PositionAt(text, XmlSource::FileBytes, 0).column, 1);
    const XmlPosition b = PositionAt(text, XmlSource::FileBytes, text.find("<b/>"));
    EXPECT_EQ(b.line, 2);
    EXPECT_EQ(b.column, 10);
    const std::string utf16("\xFF\xFE<\0r\0>\0\n\0<\0a\0/\0>\0", 18);
    const XmlPosition a = PositionAt(utf16, XmlSource::FileBytes, 10);
    EXPECT_EQ(a.line, 2);
    EXPECT_EQ(a.column, 1);
}

TEST(XmlParser, FileBytesAreReadInTheirEncoding) {
    struct Text final : XmlHandler {
        std::string text;
        void CharacterData(std::string_view t) override { text.append(t); }
    };
    const struct {
        std::string bytes;
        const char* text;  // null: refused
    } cases[] = {
        {"<r>caf\xC3\xA9</r>", "caf\xC3\xA9"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>", "caf\xC3\xA9"},
        {std::string("\xFE\xFF\0<\0r\0>\0\xE9\0<\0/\0r\0>", 18), "\xC3\xA9"},
        {"<r>caf\xE9</r>", nullptr},  // a lone Latin-1 byte in a UTF-8 file
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", nullptr},  // 8-bit bytes
        {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><r/>", nullptr},
    };
    for (const auto& c : cases) {
        Text t;
        if (c.text) {
            ParseXml(c.bytes, XmlSource::FileBytes, t);
            EXPECT_EQ(t.text, c.text);
        } else {
            EXPECT_THROW(ParseXml(c.bytes, XmlSource::FileBytes, t), MalformedXmlError) << c.bytes;
        }
    }
}

// Nothing outside the document is read, whatever it names.
TEST(XmlParser, NoFileOutsideTheDocumentIsRead) {
    Scratch scratch;
    const auto secret = scratch.Put("secret.dtd", "<!ENTITY e \"SECRET\">");
    struct Text final : XmlHandler {
        std::string text;
        void CharacterData(std::string_view t) override { text.append(t); }
    } t;
    const std::string standalone =
        "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE r SYSTEM \"file://" + secret.string() +
        "\"><r>x</r>";
    ParseXml(standalone, XmlSource::FileBytes, t);
    EXPECT_EQ(t.text, "x");
    EXPECT_THROW(ParseXml("<!DOCTYPE r SYSTEM \"file://" + secret.string() + "\"><r>&e;</r>",
                          XmlSource::FileBytes, t),
                 MalformedXmlError);
}

}  // namespace
