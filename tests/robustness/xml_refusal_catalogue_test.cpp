// Documents the parser refuses, on every surface that reads XML: as Input (Build, Convert and
// the text rendering) and as the companion XML (Build). Each refusal gives the parser's
// description with the line and column of the fault, and changes nothing: both files, the
// folder, the state, and Convert's node cache and index stay as they were.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "compiler/Build.h"
#include "compiler/Convert.h"
#include "compiler/ScriptXml.h"
#include "platform/Errors.h"

namespace {

constexpr const char* kMarker = "MARKER-FROM-OUTSIDE-7f3a";

struct Refusal {
    std::string name;
    std::string document;
    std::string problem;  // the description, as it follows the subject in every message
    int line;
    int column;
};

std::string Where(const Refusal& r) {
    return r.problem + " (line " + std::to_string(r.line) + ", column " + std::to_string(r.column) + ")";
}

// Files beside the scenario that a parser reading outside the document would take in.
void PutMarkers(const catalogue::Scenario& s) {
    testsupport::WriteFile(s.dir.Path() / "marker.txt", kMarker);
    testsupport::WriteFile(s.dir.Path() / "marker.dtd", std::string("<!ENTITY m \"") + kMarker + "\">");
}

std::string LaughsXml() {
    std::string doctype = "<!DOCTYPE scenario [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) doctype += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doctype += "\">";
    }
    return doctype + "]><scenario><Dependency><Location>0x2400</Location><Filename>&lol9;</Filename>"
                     "</Dependency></scenario>";
}

const std::string kNotWellFormed = "is not well-formed: ";
const std::string kInvalidToken = kNotWellFormed + "not well-formed (invalid token)";
const std::string kBadReference = kNotWellFormed + "reference to invalid character number";
const std::string kUndefined = kNotWellFormed + "undefined entity";
const std::string kJunk = kNotWellFormed + "junk after document element";
const std::string kNoElement = kNotWellFormed + "no element found";
const std::string kMisplacedDeclaration = kNotWellFormed + "XML or text declaration not at start of entity";
const std::string kSyntax = kNotWellFormed + "syntax error";
const std::string kNotStandalone =
    "relies on an external DTD or a parameter entity without standalone=\"yes\", and the tool "
    "reads no DTD";
std::string Declares(const std::string& what) {
    return "declares the " + what + ", and the tool expands no declared entity";
}

// Documents of characters: refused alike as Input and as a UTF-8 companion.
std::vector<Refusal> CharacterCases() {
    return {
        {"empty", "", kNoElement, 1, 1},
        {"blanks only", " \n\t ", kNoElement, 2, 3},
        {"a declaration only", "<?xml version=\"1.0\"?>", kNoElement, 1, 22},
        {"text only", "scripts", kSyntax, 1, 1},
        {"an unclosed root", "<scripts><script NameAttr=\"x\">", kNoElement, 1, 31},
        // The end tag is placed at its name.
        {"mismatched tags on line 3", "<scripts>\n  <script>\n  </scripts>", kNotWellFormed + "mismatched tag",
         3, 5},
        {"two roots", "<scripts/>\n<scripts/>", kJunk, 2, 1},
        {"text after the root", "<scripts/>\ntail", kJunk, 2, 1},
        {"a zero byte after the root", std::string("<scripts/>\0<!--x-->", 19), kInvalidToken, 1, 11},
        {"a zero byte in an attribute", std::string("<s><a NameAttr=\"x\0y\"/></s>", 25), kInvalidToken, 1,
         18},
        {"an undeclared entity in text", "<scripts>\n<a v=\"1\">&x;</a></scripts>", kUndefined, 2, 10},
        // Inside an attribute the parser places it at the start tag.
        {"an undeclared entity in an attribute", "<scripts><script NameAttr=\"&x;\"/></scripts>",
         kUndefined, 1, 10},
        {"'<' inside an attribute value", "<scripts><script NameAttr=\"a<b\"/></scripts>", kInvalidToken,
         1, 29},
        {"&#0;", "<scripts>&#0;</scripts>", kBadReference, 1, 10},
        {"&#xD800; in an attribute", "<scripts><script NameAttr=\"&#xD800;\"/></scripts>", kBadReference,
         1, 28},
        {"&#xFFFE;", "<scripts>\n<a>&#xFFFE;</a>\n</scripts>", kBadReference, 2, 4},
        {"&#x110000;", "<scripts>&#x110000;</scripts>", kBadReference, 1, 10},
        {"a raw U+0001", "<scripts>\n  \x01\n</scripts>", kInvalidToken, 2, 3},
        // A bare '&' or '<' is found at the character after it.
        {"a bare '&' in text", "<scripts>R & D</scripts>", kInvalidToken, 1, 13},
        {"a bare '&' in an attribute", "<scripts><script NameAttr=\"R&D\"/></scripts>", kInvalidToken, 1,
         31},
        {"'<' in text", "<scripts>a < b</scripts>", kInvalidToken, 1, 13},
        {"'--' inside a comment", "<!-- x--y -->\n<scripts/>", kInvalidToken, 1, 9},
        {"']]>' in text", "<scripts>\n<a NameAttr=\"1\"/>x]]>\n</scripts>", kInvalidToken, 2, 21},
        {"an XML declaration after a comment", "<!-- typed by hand -->\n<?xml version=\"1.0\"?>\n<scripts/>",
         kMisplacedDeclaration, 2, 1},
        {"a PI target 'xml' inside the root", "<scripts>\n  <?xml version=\"1.0\"?>\n</scripts>",
         kMisplacedDeclaration, 2, 3},
        {"a DOCTYPE whose attribute list lacks its default",
         "<!DOCTYPE scripts [\n<!ATTLIST script NameAttr CDATA>\n]>\n<scripts/>", kSyntax, 2, 32},
        {"a DOCTYPE whose public id holds '<'", "<!DOCTYPE scripts PUBLIC \"a<b\" \"x.dtd\">\n<scripts/>",
         kNotWellFormed + "illegal character(s) in public id", 1, 28},
        {"a DOCTYPE never closed", "<!DOCTYPE scripts [\n<!ELEMENT scripts ANY>\n<scripts/>", kSyntax, 3,
         1},
        {"a duplicate attribute", "<scripts><script NameAttr=\"x\" TypeAttr=\"1\" NameAttr=\"y\"/></scripts>",
         kNotWellFormed + "duplicate attribute", 1, 44},
        {"an unquoted attribute value", "<scripts><script NameAttr=x/></scripts>", kInvalidToken, 1, 27},
        {"an element name starting with a digit", "<scripts>\n<9script/>\n</scripts>", kInvalidToken, 2, 2},
        {"an unclosed comment", "<scripts>\n<!-- never closed\n</scripts>", kNotWellFormed + "unclosed token",
         2, 1},
        // Columns count characters: "é" takes two bytes and "😀" four, one column each.
        {"a fault after characters beyond ASCII",
         "<scripts>\n<a>caf\xC3\xA9 \xF0\x9F\x98\x80 &x;</a></scripts>", kUndefined, 2, 11},
        // Entities: none declared is expanded, and no DTD is read.
        {"a declared internal entity",
         "<!DOCTYPE scripts [<!ENTITY v \"30\">]>\n<scripts><script NameAttr=\"x\"><ScriptCommand "
         "Command=\"sleep\"><ScriptValue ValueType=\"7\" Value=\"&v;\"/></ScriptCommand></script></scripts>",
         Declares("entity \"v\""), 1, 31},
        {"a declared parameter entity",
         "<!DOCTYPE scripts [\n  <!ENTITY % p \"<!ELEMENT scripts ANY>\">\n  %p;\n]>\n<scripts/>",
         Declares("parameter entity \"p\""), 2, 16},
        {"an external entity",
         "<!DOCTYPE scenario [<!ENTITY ext SYSTEM \"marker.txt\">]><scenario><Dependency>"
         "<Location>0x2400</Location><Filename>&ext;</Filename></Dependency></scenario>",
         Declares("entity \"ext\""), 1, 53},
        {"an external parameter entity",
         "<!DOCTYPE scenario [<!ENTITY % p SYSTEM \"marker.txt\"> %p;]><scenario/>",
         Declares("parameter entity \"p\""), 1, 53},
        {"nested entities (a billion laughs)", LaughsXml(), Declares("entity \"lol\""), 1, 34},
        {"an external subset without standalone=\"yes\"",
         "<!DOCTYPE scripts SYSTEM \"marker.dtd\">\n<scripts>&m;</scripts>", kNotStandalone, 1, 26},
        {"an external subset and entity without standalone=\"yes\"",
         "<!DOCTYPE s SYSTEM \"/etc/passwd\" [<!ENTITY ext SYSTEM \"/etc/hostname\">]>"
         "<s><x NameAttr=\"n\"><ScriptCommand Command=\"&ext;\"/></x></s>",
         kNotStandalone, 1, 20},
        {"a parameter-entity reference without standalone=\"yes\"", "<!DOCTYPE scripts [\n%p;\n]>\n<scripts/>",
         kNotStandalone, 2, 1},
        // Standalone, the external subset is not read: what it declares stays undefined.
        {"an entity of an unread external subset",
         "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE scripts SYSTEM \"marker.dtd\">\n"
         "<scripts>&m;</scripts>",
         kUndefined, 3, 10},
    };
}

// Faults of bytes and encodings: only a file has them.
std::vector<Refusal> ByteCases() {
    const std::string incorrect = kNotWellFormed + "encoding specified in XML declaration is incorrect";
    return {
        {"a lone byte 0xE9 in a UTF-8 file",
         "<scenario>\n  <Dependency><Filename>caf\xE9</Filename></Dependency>\n</scenario>", kInvalidToken, 2,
         28},
        {"an overlong UTF-8 sequence",
         "<scenario><Dependency><Filename>\xC0\xAF</Filename></Dependency></scenario>", kInvalidToken, 1, 33},
        {"a surrogate encoded in UTF-8", "<scenario>\xED\xA0\x80</scenario>", kInvalidToken, 1, 11},
        {"a file cut inside a character", "<scenario/>\xC3", kNotWellFormed + "partial character", 1, 12},
        {"a UTF-16 declaration on 8-bit bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<scenario/>",
         incorrect, 1, 31},
        {"an encoding the parser does not know",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<scenario/>",
         "is in an encoding the parser does not know", 1, 31},
        {"UTF-8 declared over a Latin-1 byte",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario>caf\xE9</scenario>", kInvalidToken, 2, 14},
        {"ISO-8859-1 declared over UTF-16",
         catalogue::Utf16("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><scenario/>", false), incorrect, 1,
         31},
        // The zero bytes of other UTF-16 characters are fine; U+0000 is not.
        {"U+0000 in a UTF-16 file", catalogue::Utf16(std::string("<scenario>\0</scenario>", 22), true),
         kInvalidToken, 1, 11},
        // Columns count characters, not code units: the byte order mark none, "😀" one.
        {"a fault on line 2 of a UTF-16 file with CRLF",
         catalogue::Utf16("<scenario>\r\n  <Dependency>\xF0\x9F\x98\x80&x;</Dependency>\r\n</scenario>", false),
         kUndefined, 2, 16},
        {"a fault after a Latin-1 character",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<scenario>caf\xE9 &x;</scenario>", kUndefined, 2,
         16},
    };
}

// Build, Convert and the rendering of the document as Input.
void ExpectRefusedAsInput(const Refusal& r) {
    catalogue::Scenario s;
    PutMarkers(s);
    catalogue::ExpectRefusedAsInput(s, r.document, [&](const platform::MalformedXmlError& e) {
        EXPECT_EQ(e.what(), "Input " + Where(r));
        EXPECT_EQ(e.Line(), r.line);
        EXPECT_EQ(e.Column(), r.column);
    });
}

// Build of the worked Input with the document as the companion XML.
void ExpectRefusedAsCompanion(const Refusal& r) {
    catalogue::Scenario s;
    PutMarkers(s);
    testsupport::WriteFile(s.files.xml, r.document);
    const catalogue::Snapshot before(s);
    try {
        compiler::Build(s.state, catalogue::kWorkedInput);
        ADD_FAILURE() << "Build accepted it as the companion";
    } catch (const platform::RefusedError& e) {
        EXPECT_EQ(e.what(), "the companion XML \"map.scnr.xml\" " + Where(r));
    }
    before.ExpectUnchanged(s, "Build with it as the companion");
}

TEST(XmlRefusalCatalogue, EachDocumentIsRefusedAsInputAndAsTheCompanion) {
    for (const Refusal& r : CharacterCases()) {
        SCOPED_TRACE(r.name);
        ExpectRefusedAsInput(r);
        ExpectRefusedAsCompanion(r);
    }
}

TEST(XmlRefusalCatalogue, FaultsOfBytesAndEncodingsAreRefusedInTheCompanion) {
    for (const Refusal& r : ByteCases()) {
        SCOPED_TRACE(r.name);
        ExpectRefusedAsCompanion(r);
    }
}

}  // namespace
