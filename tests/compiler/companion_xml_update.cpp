// The companion XML update on documents given as bytes: each result is compared with the exact
// bytes it should be, the bytes read with only the moved numbers, the scripts-list texts and
// the inserted fields or entry changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/CompanionXml.h"
#include "platform/Errors.h"

namespace {

constexpr const char* kName = "map.scnr.xml";

// Insertion point 0x2000, one new script, 20 bytes of texts: the file grows by 0x70.
constexpr int32_t kLen = 112, kAt = 0x2000, kOne = 1;

std::string Updated(const std::string& bytes, int32_t insertedLength = kLen,
                    int32_t insertOffset = kAt, int32_t addedChunks = kOne) {
    std::string out;
    compiler::UpdateScnrXml(bytes, insertedLength, insertOffset, addedChunks, kName,
                            [&](std::string_view run) { out.append(run); });
    return out;
}

std::string Refl(const std::string& loc, const std::string& tr, const std::string& cc) {
    return "<Reflexive><Location>" + loc + "</Location><Translation>" + tr +
           "</Translation><ChunkCount>" + cc + "</ChunkCount></Reflexive>";
}
std::string Dep(const std::string& loc) {
    return "<Dependency><Tagclass>bitm</Tagclass><Location>" + loc +
           "</Location><Filename>a\\b</Filename></Dependency>";
}

// The entry appended to a root written on one line, before its end tag.
const std::string kAppended =
    "\n\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>0x2014</Translation>\n"
    "\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n";

TEST(UpdateScnrXml, WorkedExample) {
    const std::string in = "<tag kind=\"scnr\">" + Dep("0x2000") + Dep("0x1000") +
                           "<!-- note --><Other a=\"0x3000\"><Location>0x3000</Location></Other>" +
                           Refl("0x600", "0x2000", "4") + Refl("0x700", "0x1000", "2") + "</tag>";
    const std::string want =
        "<tag kind=\"scnr\">" + Dep("0x2070") + Dep("0x1000") +
        "<!-- note --><Other a=\"0x3000\"><Location>0x3000</Location></Other>" +
        Refl("0x600", "0x2070", "4") + Refl("0x700", "0x1000", "2") + kAppended + "</tag>";
    EXPECT_EQ(Updated(in), want);
}

TEST(UpdateScnrXml, MovedOffsetsAreUpperCaseHexAndUnmovedOnesKeepTheirText) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"0x2000", "0x2070"},      // equal to the insertion point: moves
        {"8192", "0x2070"},        // decimal, read as the same number
        {"0x00002abc", "0x2B2C"},  // leading zeros and lower case go when it moves
        {"0x1fFF", "0x1fFF"},      // one below stays byte for byte
        {"0x0001000", "0x0001000"},
        {"-1e30", "-1e30"},              // below: never reformatted
        {"0xFFFFFF8F", "0xFFFFFFFF"},    // the largest offset that may be written
        {" 0x2000\t", " 0x2070\t"},      // the blanks around the number stay
        {"\n  0x2000\n", "\n  0x2070\n"},  // and so do line ends
        {"0x&#x32;000", "0x2070"},       // a reference inside the number goes with it
        {"&#32;0x2000&#x20;", "&#32;0x2070&#x20;"},  // one beside it stays
        {"<![CDATA[0x2000]]>", "<![CDATA[0x2070]]>"},
        {" <![CDATA[ 0x2000 ]]> ", " <![CDATA[ 0x2070 ]]> "},
        {"0x<![CDATA[2000]]>", "0x2070<![CDATA[]]>"},  // the number's first piece takes it
        {"<!--c-->0x2000", "<!--c-->0x2070"},          // markup beside it stays
        {"0x2000<?p q?>\n", "0x2070<?p q?>\n"},
        // Only the characters the number is read from change; what follows it stays.
        {"0x2000 (records)", "0x2070 (records)"},
        {"0x2000&#xA0;", "0x2070&#xA0;"},
        {"8192.0e0x", "0x2070x"},
        // unless it would join the new hexadecimal number and change what it reads as
        {"8192a", "0x2070"},
        {"8192e-", "0x2070-"},
        {"8192Fz", "0x2070z"},
    };
    for (const Case& c : cases) {
        const std::string in = "<r>" + Dep(c.in) + Refl(c.in, c.in, "0") + "</r>";
        const std::string want = "<r>" + Dep(c.out) + Refl(c.out, c.out, "0") + kAppended + "</r>";
        EXPECT_EQ(Updated(in), want) << c.in;
    }
}

TEST(UpdateScnrXml, ScriptsListEntriesTakeWhatBuildWrote) {
    // Two entries, one in another field order, counts 3 and 9, n = 2: both read 2 at the records.
    // A set text replaces the whole text, blanks around it aside.
    const std::string in = "<r>" + Refl("0x4A0", "0x1800 (old)", "3 x") +
                           "<Reflexive><Location>0x04a0</Location><ChunkCount> 9 </ChunkCount>"
                           "<Translation>0x2400</Translation><x>y</x><Translation>0x2400"
                           "</Translation></Reflexive></r>";
    // 0x2000 + 0x70 - 2 x 92 = 0x1FB8; a second Translation only moves.
    const std::string want = "<r>" + Refl("0x4A0", "0x1FB8", "2") +
                             "<Reflexive><Location>0x04a0</Location><ChunkCount> 2 </ChunkCount>"
                             "<Translation>0x1FB8</Translation><x>y</x><Translation>0x2470"
                             "</Translation></Reflexive></r>";
    EXPECT_EQ(Updated(in, kLen, kAt, 2), want);
}

TEST(UpdateScnrXml, EveryFormOf0x4A0MarksTheScriptsList) {
    for (const char* loc : {"0x4a0", "0x4A0", "0x04a0", "1184", " 0x4a0\n"}) {
        const std::string in = "<r>" + Refl(loc, "0x0", "0") + "</r>";
        EXPECT_EQ(Updated(in), "<r>" + Refl(loc, "0x2014", "1") + "</r>") << loc;
    }
}

// A field the scripts list lacks goes before the entry's end tag, on a line of its own and
// indented like the fields; an empty field is filled, a self-closing one opened up.
TEST(UpdateScnrXml, MissingFieldsAreInsertedLaidOutLikeTheirSiblings) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"indented entry",
         "<r>\n  <Reflexive>\n    <Location>0x4a0</Location>\n  </Reflexive>\n</r>\n",
         "<r>\n  <Reflexive>\n    <Location>0x4a0</Location>\n"
         "    <Translation>0x2014</Translation>\n    <ChunkCount>1</ChunkCount>\n"
         "  </Reflexive>\n</r>\n"},
        {"end tag after a field on its line",
         "<r>\r\n\t<Reflexive><Location>0x4a0</Location></Reflexive>\r\n</r>",
         "<r>\r\n\t<Reflexive><Location>0x4a0</Location>\r\n\t\t<Translation>0x2014</Translation>"
         "\r\n\t\t<ChunkCount>1</ChunkCount>\r\n\t</Reflexive>\r\n</r>"},
        {"a self-closing count",
         "<r><Reflexive><ChunkCount/><Location>0x4a0</Location><Translation>0x10</Translation>"
         "</Reflexive></r>",
         "<r><Reflexive><ChunkCount>1</ChunkCount><Location>0x4a0</Location><Translation>0x2014"
         "</Translation></Reflexive></r>"},
        {"a count holding only a comment or blanks, no Translation",
         "<r><Reflexive><Location>0x4a0</Location><ChunkCount><!--c--></ChunkCount></Reflexive>"
         "<Reflexive><Location>0x4a0</Location><ChunkCount> </ChunkCount></Reflexive></r>",
         "<r><Reflexive><Location>0x4a0</Location><ChunkCount>1<!--c--></ChunkCount>\n\t\t"
         "<Translation>0x2014</Translation>\n\t</Reflexive><Reflexive><Location>0x4a0</Location>"
         "<ChunkCount>1 </ChunkCount>\n\t\t<Translation>0x2014</Translation>\n\t</Reflexive></r>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Updated(c.in), c.out) << c.what;
    }
}

TEST(UpdateScnrXml, EntriesThatAreNotTheScriptsList) {
    struct Case {
        const char* what;
        std::string in;
        std::string kept;
        int32_t at;
    };
    const Case cases[] = {
        // A Dependency at 0x4A0 moves like any other and is no scripts-list entry.
        {"dependency", "<r>" + Dep("0x4A0") + "</r>", "<r>" + Dep("0x4A0") + "</r>", kAt},
        // Names are compared byte for byte.
        {"lower-case names", "<r><reflexive><location>0x4a0</location></reflexive></r>",
         "<r><reflexive><location>0x4a0</location></reflexive></r>", kAt},
        // Fields deeper than an entry's are never looked at.
        {"deeper", "<r><x><Reflexive><Location>0x4a0</Location></Reflexive></x></r>",
         "<r><x><Reflexive><Location>0x4a0</Location></Reflexive></x></r>", kAt},
        // An insertion point at or below 0x4A0 moves the Location away from it.
        {"insertion at 0x4A0", "<r>" + Refl("0x4a0", "0x10", "3") + "</r>",
         "<r>" + Refl("0x510", "0x10", "3") + "</r>", 0x4A0},
        {"insertion below", "<r>" + Refl("0x4a0", "0x10", "3") + "</r>",
         "<r>" + Refl("0x510", "0x10", "3") + "</r>", 0x400},
    };
    for (const Case& c : cases) {
        const int32_t records = c.at + kLen - 92;
        char tr[16];
        std::snprintf(tr, sizeof tr, "0x%X", static_cast<unsigned>(records));
        std::string want = c.kept;
        want.insert(want.size() - 4, "\n\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>" +
                                         std::string(tr) + "</Translation>\n\t\t<ChunkCount>1"
                                                           "</ChunkCount>\n\t</Reflexive>\n");
        EXPECT_EQ(Updated(c.in, kLen, c.at, kOne), want) << c.what;
    }
}

// Each case is a well-formed but unusual companion; the saved bytes are the bytes read with
// only the moved number changed and the entry inserted, in the file's encoding and layout.
TEST(UpdateScnrXml, UnusualCompanionsAreUpdatedByteFaithfully) {
    // With its byte order mark.
    const auto utf16 = [](std::u16string_view text, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t c : text) {
            const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            out += bigEndian ? high : low;
            out += bigEndian ? low : high;
        }
        return out;
    };
    const std::u16string body16 =
        u"<r>\r\n  <Dependency><Location>0x2000</Location></Dependency>\r\n</r>\r\n";
    const std::u16string saved16 =
        u"<r>\r\n  <Dependency><Location>0x2070</Location></Dependency>\r\n  <Reflexive>\r\n"
        "    <Location>0x4a0</Location>\r\n    <Translation>0x2014</Translation>\r\n"
        "    <ChunkCount>1</ChunkCount>\r\n  </Reflexive>\r\n</r>\r\n";
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"declaration, internal subset without entities, comments and instructions everywhere",
         "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE r [\n<!ELEMENT r ANY>\n]>\n"
         "<!--a--><?p a?>\n<r  x = 'y' >\n<!--b-->\n\t<Dependency ><?q?><Location><!--c-->0x2000"
         "<!--d--></Location><Filename>&#13;&amp;&#x41;</Filename></Dependency >\n</r >\n"
         "<!--e--><?p e?>\n",
         "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE r [\n<!ELEMENT r ANY>\n]>\n"
         "<!--a--><?p a?>\n<r  x = 'y' >\n<!--b-->\n\t<Dependency ><?q?><Location><!--c-->0x2070"
         "<!--d--></Location><Filename>&#13;&amp;&#x41;</Filename></Dependency >\n\t<Reflexive>\n"
         "\t\t<Location>0x4a0</Location>\n\t\t<Translation>0x2014</Translation>\n"
         "\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n</r >\n<!--e--><?p e?>\n"},
        {"UTF-16 little-endian with CRLF and a two-space indent", utf16(body16, false),
         utf16(saved16, false)},
        {"UTF-16 big-endian", utf16(body16, true), utf16(saved16, true)},
        {"Latin-1 with a root name beyond ASCII",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r\xE9>\n    <Dependency>"
         "<Filename>caf\xE9</Filename><Location>0x2000</Location></Dependency>\n</r\xE9>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r\xE9>\n    <Dependency>"
         "<Filename>caf\xE9</Filename><Location>0x2070</Location></Dependency>\n    <Reflexive>\n"
         "        <Location>0x4a0</Location>\n        <Translation>0x2014</Translation>\n"
         "        <ChunkCount>1</ChunkCount>\n    </Reflexive>\n</r\xE9>"},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBF<r>\n <Dependency><Location>8192</Location></Dependency>\n</r>",
         "\xEF\xBB\xBF<r>\n <Dependency><Location>0x2070</Location></Dependency>\n <Reflexive>\n"
         "  <Location>0x4a0</Location>\n  <Translation>0x2014</Translation>\n"
         "  <ChunkCount>1</ChunkCount>\n </Reflexive>\n</r>"},
        {"a self-closing root", "<?xml version=\"1.0\"?>\r<scenario />\r<!--after-->",
         "<?xml version=\"1.0\"?>\r<scenario >\r\t<Reflexive>\r\t\t<Location>0x4a0</Location>\r"
         "\t\t<Translation>0x2014</Translation>\r\t\t<ChunkCount>1</ChunkCount>\r\t</Reflexive>\r"
         "</scenario>\r<!--after-->"},
        {"a UTF-16 self-closing root with a name beyond ASCII", utf16(u"<r\u00E9/>", false),
         utf16(u"<r\u00E9>\n\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>"
               u"0x2014</Translation>\n\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n</r\u00E9>",
               false)},
        {"Latin-1 text after a moved number",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><Dependency><Location>0x2000 \xE9t\xE9"
         "</Location></Dependency></r>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><Dependency><Location>0x2070 \xE9t\xE9"
         "</Location></Dependency>" + kAppended + "</r>"},
        {"UTF-16 text beyond U+FFFF after a moved number",
         utf16(u"<r><Dependency><Location>0x2000 \U0001F600\u00E9</Location></Dependency></r>", true),
         utf16(u"<r><Dependency><Location>0x2070 \U0001F600\u00E9</Location></Dependency>\n"
               u"\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>0x2014"
               u"</Translation>\n\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n</r>",
               true)},
        {"a root with only text", "<r>text &amp; more</r>",
         "<r>text &amp; more" + kAppended + "</r>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Updated(c.in), c.out) << c.what;
    }
}

// The new bytes come in runs as the pass goes (no run much over 1 MiB), and joined they are the
// whole file: a companion of several MiB with a change near its start, its middle and its end.
TEST(UpdateScnrXml, HandsTheNewBytesOverInRunsAsThePassGoes) {
    std::string in = "<r>\n";
    for (int i = 0; i < 60000; ++i) in += "\t" + Dep(i % 30000 == 0 ? "0x2000" : "0x100") + "\n";
    in += "</r>\n";
    std::vector<std::size_t> runs;
    std::string out;
    compiler::UpdateScnrXml(in, kLen, kAt, kOne, kName, [&](std::string_view run) {
        runs.push_back(run.size());
        out.append(run);
    });
    ASSERT_GT(in.size(), std::size_t{4} << 20);
    EXPECT_GE(runs.size(), 4u);
    for (const std::size_t run : runs) EXPECT_LE(run, (std::size_t{1} << 20) + 256);
    std::string want = in;
    for (std::size_t at = want.find("0x2000"); at != std::string::npos; at = want.find("0x2000", at)) {
        want.replace(at, 6, "0x2070");
    }
    want.insert(want.size() - 5, "\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>"
                                 "0x2014</Translation>\n\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n");
    EXPECT_EQ(out, want);
}

TEST(UpdateScnrXml, ReferencesAndLayoutOutsideTheChangedTextsStay) {
    // A carriage return written as a reference stays one; so do entity references, attribute
    // quoting and a document nested deeper than any indentation would follow.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<d a='1'>";
    for (int i = 0; i < 100; ++i) deep += "</d>";
    const std::string in = "<r>\n\t<Dependency><Filename>a&#13;b&lt;</Filename>"
                           "<Location>0x2000</Location></Dependency>\n\t" + deep + "\n</r>";
    const std::string out = "<r>\n\t<Dependency><Filename>a&#13;b&lt;</Filename>"
                            "<Location>0x2070</Location></Dependency>\n\t" + deep +
                            "\n\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>"
                            "0x2014</Translation>\n\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n</r>";
    EXPECT_EQ(Updated(in), out);
}

TEST(UpdateScnrXml, RefusesNamingTheFieldAndItsPlace) {
    struct Case {
        const char* what;
        std::string in;
        const char* message;
    };
    const std::string head = "the companion XML \"map.scnr.xml\" ";
    const Case cases[] = {
        {"Location without text", "<r>" + Dep("0x10") + "\n<Dependency><Location/></Dependency></r>",
         "cannot be updated: its Location at line 2, column 13 has no text"},
        {"Translation blank", "<r><Reflexive><Translation> \n</Translation></Reflexive></r>",
         "cannot be updated: its Translation at line 1, column 15 has no text"},
        {"a scripts list's Translation empty",
         "<r><Reflexive><Location>0x4a0</Location><Translation/></Reflexive></r>",
         "cannot be updated: its Translation at line 1, column 41 has no text"},
        {"Location that holds only an element",
         "<r><Dependency><Location><v>0x10</v></Location></Dependency></r>",
         "cannot be updated: its Location at line 1, column 16 has no text"},
        {"a number split by a comment",
         "<r><Dependency><Location>0x1<!--c-->0</Location></Dependency></r>",
         "cannot be updated: its Location at line 1, column 16 has text on both sides of a "
         "comment, processing instruction or element, so the number it holds is unclear"},
        {"a scripts list's count split by an element",
         "<r><Reflexive><Location>0x4a0</Location><ChunkCount>1<b/>2</ChunkCount></Reflexive></r>",
         "cannot be updated: its ChunkCount at line 1, column 41 has text on both sides of a "
         "comment, processing instruction or element, so the number it holds is unclear"},
        {"too large", "<r>" + Dep("1e30") + "</r>",
         "cannot be updated: its Location at line 1, column 41 holds \"1e30\", which moved by 112 "
         "is not a whole number from 0 to 0xFFFFFFFF"},
        {"hex too long for 64 bits", "<r>" + Refl("0x1", "0x1FFFFFFFFFFFFFFFFFFFF", "0") + "</r>",
         "cannot be updated: its Translation at line 1, column 39 holds "
         "\"0x1FFFFFFFFFFFFFFFFFFFF\", which moved by 112 is not a whole number from 0 to "
         "0xFFFFFFFF"},
        {"fraction", "<r>" + Refl("0x1", "8192.5", "0") + "</r>",
         "cannot be updated: its Translation at line 1, column 39 holds \"8192.5\", which moved "
         "by 112 is not a whole number from 0 to 0xFFFFFFFF"},
        {"not well-formed", "<r>\n<a></b></r>",
         "is not well-formed: mismatched tag (line 2, column 6)"},
        {"a zero byte after the root", std::string("<r/>\0<!--x-->", 13),
         "is not well-formed: not well-formed (invalid token) (line 1, column 5)"},
        {"a declared entity", "<!DOCTYPE r [<!ENTITY o \"0x10\">]><r>" + Dep("&o;") + "</r>",
         "declares the entity \"o\", and the tool expands no declared entity (line 1, column 25)"},
        {"an undeclared entity", "<r>" + Dep("&o;") + "</r>",
         "is not well-formed: undefined entity (line 1, column 51)"},
    };
    for (const Case& c : cases) {
        try {
            Updated(c.in);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const platform::RefusedError& e) {
            EXPECT_EQ(e.what(), head + c.message) << c.what;
        }
    }
}

}  // namespace
