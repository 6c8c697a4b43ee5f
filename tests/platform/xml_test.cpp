#include "platform/Xml.h"

#include <gtest/gtest.h>

#include <string>

#include "Scratch.h"
#include "platform/Errors.h"

using namespace platform;
using platform_test::Scratch;
using platform_test::Slurp;

namespace {

TEST(Xml, WhitespaceOnlyTextIsDroppedAndOtherNodesKept) {
    const XmlDocument d = XmlDocument::Parse(
        "<r>\n  <a x=\"1\"> keep me </a>\n  <!-- note -->\n  <?tool do it?>\n"
        "  <![CDATA[ <raw> ]]>\n  tail\n</r>");
    const XmlNode r = d.DocumentElement();
    EXPECT_EQ(r.Name(), "r");
    ASSERT_EQ(r.ChildCount(), 5u);
    const XmlNode a = r.Child(0);
    EXPECT_EQ(a.Name(), "a");
    EXPECT_EQ(a.GetAttribute("x"), "1");
    EXPECT_EQ(a.ChildCount(), 1u);
    EXPECT_EQ(a.FirstChild().Value(), " keep me ");
    // Non-elements have no name, whatever the parser calls them.
    const struct {
        std::size_t index;
        pugi::xml_node_type type;
        const char* value;
    } rest[] = {{1, pugi::node_comment, " note "},
                {2, pugi::node_pi, "do it"},
                {3, pugi::node_cdata, " <raw> "},
                {4, pugi::node_pcdata, "\n  tail\n"}};
    for (const auto& c : rest) {
        const XmlNode n = r.Child(c.index);
        EXPECT_EQ(n.Raw().type(), c.type) << c.index;
        EXPECT_EQ(n.Name(), "") << c.index;
        EXPECT_EQ(n.Value(), c.value) << c.index;
        EXPECT_EQ(n.GetAttribute("x"), "") << c.index;
        EXPECT_FALSE(n.IsElement());
    }
    EXPECT_EQ(r.FirstChild(), a);
    EXPECT_EQ(r.LastChild(), r.Child(4));
    EXPECT_EQ(a.NextSibling(), r.Child(1));
    EXPECT_EQ(a.Parent(), r);
    EXPECT_THROW(r.Child(5), OutOfBoundsError);
}

TEST(Xml, MissingAttributeIsEmpty) {
    const XmlDocument d = XmlDocument::Parse("<r a=\"\" b=\"2\"/>");
    EXPECT_EQ(d.DocumentElement().GetAttribute("a"), "");
    EXPECT_EQ(d.DocumentElement().GetAttribute("b"), "2");
    EXPECT_EQ(d.DocumentElement().GetAttribute("B"), "");
    EXPECT_EQ(d.DocumentElement().GetAttribute("c"), "");
    EXPECT_EQ(XmlNode().GetAttribute("a"), "");
}

TEST(Xml, EscapesAndCharacterReferencesAreRead) {
    const XmlDocument d = XmlDocument::Parse("<r a=\"&lt;&amp;&quot;\">&#65;&#x42;&gt;</r>");
    EXPECT_EQ(d.DocumentElement().GetAttribute("a"), "<&\"");
    EXPECT_EQ(d.DocumentElement().FirstChild().Value(), "AB>");
}

TEST(Xml, NoEntityBeyondThePredefinedOnesIsExpandedNorAnyFileRead) {
    Scratch scratch;
    const auto secret = scratch.Put("secret.txt", "SECRET");
    const std::string text = "<!DOCTYPE r [\n<!ENTITY inner \"EXPANDED\">\n<!ENTITY outer SYSTEM \"file://" +
                             secret.string() + "\">\n]>\n<r a=\"&inner;\">&inner;&outer;</r>";
    const XmlDocument d = XmlDocument::Parse(text);
    const std::string body = d.DocumentElement().FirstChild().Value();
    EXPECT_EQ(body, "&inner;&outer;");
    EXPECT_EQ(d.DocumentElement().GetAttribute("a"), "&inner;");
    EXPECT_EQ(d.Serialize().find("SECRET"), std::string::npos);
}

TEST(Xml, DeclarationAndDoctypeRoundTrip) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE root SYSTEM \"x.dtd\">\n"
        "<root><a>1</a><!--c--></root>\n";
    const XmlDocument d = XmlDocument::Parse(text);
    EXPECT_EQ(d.Document().Raw().first_child().type(), pugi::node_declaration);
    EXPECT_EQ(d.DocumentElement().Name(), "root");
    EXPECT_EQ(d.Serialize(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE root SYSTEM \"x.dtd\">\n"
              "<root>\n\t<a>1</a>\n\t<!--c-->\n</root>\n");
}

TEST(Xml, NoDeclarationIsAddedWhenThereWasNone) {
    const XmlDocument d = XmlDocument::Parse("<r><e/></r>");
    EXPECT_EQ(d.Serialize(), "<r>\n\t<e />\n</r>\n");
}

TEST(Xml, EditAndSerialize) {
    XmlDocument d = XmlDocument::Parse("<r><Location>0x10</Location></r>");
    XmlNode r = d.DocumentElement();
    r.FirstChild().FirstChild().SetValue("0x20");
    XmlNode e = r.AppendElement("Reflexive");
    e.AppendElement("ChunkCount").AppendText("2");
    EXPECT_EQ(r.ChildCount(), 2u);
    EXPECT_EQ(r.LastChild(), e);
    EXPECT_EQ(d.Serialize(),
              "<r>\n\t<Location>0x20</Location>\n\t<Reflexive>\n\t\t<ChunkCount>2</ChunkCount>\n"
              "\t</Reflexive>\n</r>\n");
    EXPECT_THROW(r.SetValue("x"), MissingObjectError);
    EXPECT_THROW(r.FirstChild().FirstChild().AppendElement("x"), MissingObjectError);
}

struct MalformedCase {
    const char* text;
    const char* description;
    int line;
    int column;
};

class XmlMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(XmlMalformed, RaisesWithDescriptionLineAndColumn) {
    const MalformedCase& c = GetParam();
    try {
        XmlDocument::Parse(c.text);
        FAIL() << "accepted: " << c.text;
    } catch (const MalformedXmlError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(c.description), std::string::npos) << m;
        EXPECT_NE(m.find("line " + std::to_string(c.line) + ", column " + std::to_string(c.column)),
                  std::string::npos)
            << m;
        EXPECT_EQ(e.Line(), c.line) << m;
        EXPECT_EQ(e.Column(), c.column) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlMalformed,
    ::testing::Values(
        // The rules pugixml itself does not enforce.
        MalformedCase{"<a/><b/>", "More than one top-level element", 1, 5},
        MalformedCase{"<a>\n</a>\n  <b>x</b>", "More than one top-level element", 3, 3},
        MalformedCase{"<a/>\n  stray", "Text outside the root element", 2, 3},
        MalformedCase{"stray\n<a/>", "Text outside the root element", 1, 1},
        MalformedCase{"<a/>\n<![CDATA[x]]>", "CDATA outside the root element", 2, 1},
        MalformedCase{"<a>\n <b k=\"1\" j=\"2\" k=\"3\"/></a>", "Attribute \"k\" repeated on element <b>", 2, 2},
        // pugixml's own descriptions, placed by line and column.
        MalformedCase{"", "No document element found", 1, 1},
        MalformedCase{"<!-- only -->", "No document element found", 1, 14},
        MalformedCase{"<a>\n<b>\n</a>", "Start-end tags mismatch", 3, 3},
        MalformedCase{"<a>\r\n\r\n  <b x=1/></a>", "Error parsing element attribute", 3, 8},
        // Columns count characters, not bytes.
        MalformedCase{"<a>caf\xC3\xA9 <b x=1/></a>", "Error parsing element attribute", 1, 14}));

TEST(Xml, WhitespaceOnlyCdataOutsideTheRootIsAllowed) {
    EXPECT_NO_THROW(XmlDocument::Parse("<a/><![CDATA[ \n ]]>"));
}

TEST(Xml, CommentsAndInstructionsOutsideTheRootAreKept) {
    const XmlDocument d = XmlDocument::Parse("<!--top--><a/><?after x?>");
    EXPECT_EQ(d.Document().ChildCount(), 3u);
    EXPECT_EQ(d.DocumentElement(), d.Document().Child(1));
    EXPECT_EQ(d.Serialize(), "<!--top-->\n<a />\n<?after x?>\n");
}

TEST(Xml, ParseIsAlwaysUtf8) {
    // A Latin-1 declaration does not change how a text is read.
    const XmlDocument d =
        XmlDocument::Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xC3\xA9</r>");
    EXPECT_EQ(d.DocumentElement().FirstChild().Value(), "caf\xC3\xA9");
}

TEST(Xml, Latin1FileRoundTripsInLatin1) {
    Scratch scratch;
    const std::string original =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n\t<Filename>caf\xE9\\na\xEFve</Filename>\n</r>\n";
    const auto path = scratch.Put("c.scnr.xml", original);
    XmlDocument d = XmlDocument::LoadFile(path);
    // Read into UTF-8 ...
    EXPECT_EQ(d.DocumentElement().FirstChild().FirstChild().Value(), "caf\xC3\xA9\\na\xC3\xAFve");
    // ... and written back in Latin-1, byte for byte.
    EXPECT_EQ(d.Serialize(), original);
    d.DocumentElement().AppendElement("n").AppendText("\xC3\xBC");
    d.SaveFile(path);
    EXPECT_EQ(Slurp(path),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n\t<Filename>caf\xE9\\na\xEFve"
              "</Filename>\n\t<n>\xFC</n>\n</r>\n");
}

TEST(Xml, Utf8BytesRoundTripAndMalformedFileNamesTheFile) {
    Scratch scratch;
    const std::string original = "<r>\n\t<Filename>caf\xC3\xA9</Filename>\n</r>\n";
    EXPECT_EQ(XmlDocument::ParseBytes(original).Serialize(), original);
    const auto bad = scratch.Put("bad.scnr.xml", "<r>\n<a></b></r>");
    try {
        XmlDocument::LoadFile(bad);
        FAIL();
    } catch (const MalformedXmlError& e) {
        EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
        EXPECT_EQ(e.Line(), 2);
    }
    EXPECT_THROW(XmlDocument::LoadFile(scratch.Path() / "missing.xml"), IoError);
}

TEST(Xml, Utf16FileRoundTripsWithItsByteOrderMark) {
    const std::string original("\xFF\xFE<\0r\0/\0>\0\n\0", 12);
    const XmlDocument d = XmlDocument::ParseBytes(original);
    EXPECT_EQ(d.DocumentElement().Name(), "r");
    EXPECT_EQ(d.Serialize(), std::string("\xFF\xFE<\0r\0 \0/\0>\0\n\0", 14));
}

TEST(Xml, DeepDocumentIsCheckedWithoutRecursion) {
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "<b x='1' x='2'/>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    EXPECT_THROW(XmlDocument::Parse(text), MalformedXmlError);
}

}  // namespace

namespace {

TEST(Xml, PositionsInLatin1AndUtf16FilesCountTheirCharacters) {
    std::string utf16;
    for (char c : std::string("<r>\n\xE9\xE9 <b x=1/></r>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const struct {
        std::string bytes;
        int line, column;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>caf\xE9 <b x=1/></r>", 2, 14},
        {"\xFF\xFE" + utf16, 2, 9},
    };
    for (const auto& c : cases) {
        try {
            XmlDocument::ParseBytes(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const MalformedXmlError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_EQ(e.Column(), c.column) << e.what();
        }
    }
}

}  // namespace
