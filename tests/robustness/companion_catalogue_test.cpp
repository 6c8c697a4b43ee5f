// Companion XMLs through Build on disk. One that Build cannot update is refused with a message
// naming the file, and the field with its line and column; both files, the folder and the state
// stay as they were (documents the parser refuses are in xml_refusal_catalogue_test.cpp). A
// well-formed but unusual one is saved as the bytes read with only the moved numbers, the
// scripts-list texts and the inserted entry changed, beside the meta file a plain one gives.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "compiler/Build.h"
#include "platform/Errors.h"

namespace {

// The worked Input on the default scenario: texts inserted at 0x2400, 0x68 bytes long, its one
// header record at 0x2400 + 0x68 - 92 = 0x240C.
const std::string kEntryTwoSpaces =
    "  <Reflexive>\n    <Location>0x4a0</Location>\n    <Translation>0x240C</Translation>\n"
    "    <ChunkCount>1</ChunkCount>\n  </Reflexive>\n";
// The same entry one tab deep. It is expected where the companion's own entries are indented by a
// tab, and also where the root holds no entry whose indentation could be copied, as in the
// self-closing and text-only roots below.
const std::string kEntryTab =
    "\t<Reflexive>\n\t\t<Location>0x4a0</Location>\n\t\t<Translation>0x240C</Translation>\n"
    "\t\t<ChunkCount>1</ChunkCount>\n\t</Reflexive>\n";

// Puts a carriage return before each line feed, so "a\nb" grows from 3 to 4 bytes. The text must
// have bare line feeds, since an existing CRLF would come out as CR CR LF. It works on single
// bytes, so it has to run before a conversion to UTF-16, not after: a lone extra byte would shift
// the 16-bit units that follow.
std::string Crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Runs the same Build twice, once with nothing at the companion's path and once with a folder
// there. In both runs the companion is taken away only after the scenario is set up, so it is
// Build that meets the fault.
TEST(CompanionCatalogue, AMissingCompanionFailsNamingIt) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder in its place" : "missing");
        catalogue::Scenario s;
        // The file goes first in both runs, because a folder cannot be created under a name that a
        // regular file still holds.
        std::filesystem::remove(s.files.xml);
        if (folder) std::filesystem::create_directory(s.files.xml);
        // Taken after the fault is in place, so "unchanged" means the folder as Build found it,
        // not as the scenario was first written.
        const catalogue::Snapshot before(s);
        try {
            compiler::Build(s.state, catalogue::kWorkedInput);
            // Reached only if Build returns. The failure is not fatal, so the checks after the
            // handler still run and show what was changed.
            ADD_FAILURE() << "built";
        } catch (const platform::IoError& e) {
            // The two faults show at different steps and so in different words: a missing file
            // cannot be opened, while a folder in its place is reported as unreadable. Both
            // messages must carry the full path.
            EXPECT_TRUE(catalogue::Says(e.what(), {folder ? "cannot read" : "cannot open",
                                                   s.files.xml.string()}));
        }
        before.ExpectUnchanged(s, "Build");
        // A folder must still be a folder, and a missing companion must not have become one. The
        // query gives false for a path that does not exist, so it needs no separate branch.
        EXPECT_EQ(std::filesystem::is_directory(s.files.xml), folder);
    }
}

// Each case holds one field that stops the update, paired with the exact message. Lines and
// columns count from 1 and point at the "<" of the field's start tag: in
// "<scenario><Dependency><Location>" the first two tags take 10 and 12 characters, so Location is
// at column 23. A tab counts as one column. The shift of 104 in the messages is 0x68 in decimal,
// and 0xFFFFFF98 + 0x68 is 0x100000000, one more than 32 bits can hold.
TEST(CompanionCatalogue, AFieldBuildCannotUpdateIsRefusedAtItsPlace) {
    const struct {
        const char* name;
        // A std::string and not a C string, because the UTF-16 case contains zero bytes that would
        // end a C string early.
        std::string xml;
        std::string message;  // after the subject
    } cases[] = {
        // The first entry would move: nothing is saved unless the whole file can be updated.
        {"a Location without text",
         "<scenario>\n  <Dependency><Location>0x2C00</Location></Dependency>\n  <Dependency><Location/>"
         "</Dependency>\n</scenario>\n",
         "its Location at line 3, column 15 has no text"},
        {"a Location of blanks across lines",
         "<scenario>\n  <Dependency><Location> \r\n\t</Location></Dependency>\n</scenario>\n",
         "its Location at line 2, column 15 has no text"},
        {"a Location holding only a comment",
         "<scenario><Dependency><Location><!--0x2400--></Location></Dependency></scenario>",
         "its Location at line 1, column 23 has no text"},
        {"an empty Translation",
         "<scenario>\n  <Reflexive><Location>0x2800</Location><Translation></Translation></Reflexive>\n"
         "</scenario>\n",
         "its Translation at line 2, column 41 has no text"},
        // 0xFFFFFF97 + 0x68 is 0xFFFFFFFF, the largest that may be written.
        {"a Location one past the largest that can move",
         "<scenario><Dependency><Location>0xFFFFFF98</Location></Dependency></scenario>",
         "its Location at line 1, column 23 holds \"0xFFFFFF98\", which moved by 104 is not a whole "
         "number from 0 to 0xFFFFFFFF"},
        {"a Location of 1e30", "<scenario><Dependency><Location>1e30</Location></Dependency></scenario>",
         "its Location at line 1, column 23 holds \"1e30\", which moved by 104 is not a whole number "
         "from 0 to 0xFFFFFFFF"},
        {"a Location split by a comment",
         "<scenario><Dependency><Location>0x24<!--c-->00</Location></Dependency></scenario>",
         "its Location at line 1, column 23 has text on both sides of a comment, processing "
         "instruction or element, so the number it holds is unclear"},
        {"a Translation split by an element",
         "<scenario><Reflexive><Location>0x100</Location><Translation>0x2A<b/>00</Translation>"
         "</Reflexive></scenario>",
         "its Translation at line 1, column 48 has text on both sides of a comment, processing "
         "instruction or element, so the number it holds is unclear"},
        {"a scripts-list count split by an instruction",
         "<scenario>\n  <Reflexive>\n    <Location>0x4a0</Location>\n    <ChunkCount>1<?p?>2</ChunkCount>\n"
         "  </Reflexive>\n</scenario>\n",
         "its ChunkCount at line 4, column 5 has text on both sides of a comment, processing "
         "instruction or element, so the number it holds is unclear"},
        // Placed in characters: the byte order mark takes no column, "😀" one.
        {"a Location without text in UTF-16",
         catalogue::Utf16("<scenario>\r\n\t<Dependency>\xF0\x9F\x98\x80<Location/></Dependency>\r\n</scenario>",
                          false),
         "its Location at line 2, column 15 has no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scenario for each case, so no case starts from the files or the state another one
        // left.
        catalogue::Scenario s;
        // Replaces the companion before the snapshot is taken, so the bytes that must survive the
        // refusal are the ones of this case.
        testsupport::WriteFile(s.files.xml, c.xml);
        const catalogue::Snapshot before(s);
        try {
            compiler::Build(s.state, catalogue::kWorkedInput);
            ADD_FAILURE() << "built";
        } catch (const platform::RefusedError& e) {
            // The whole message is compared, not parts of it, so a wrong line, column or quoted
            // value fails the case. The subject gives the bare file name here, unlike the open and
            // read failures above, which give the path.
            EXPECT_EQ(e.what(), "the companion XML \"map.scnr.xml\" cannot be updated: " + c.message);
        }
        // Matters most for the first case: its first Location, 0x2C00, could be moved, and the
        // check shows that this half of the update did not reach the disk before the second
        // Location was refused.
        before.ExpectUnchanged(s, "Build");
    }
}

// Two levels deep per line past 64 levels, then a hundred thousand levels on one line.
std::string DeepCompanion(const std::string& location, const std::string& appended) {
    // The field to be moved comes before the deep part, and its two-space indentation is what the
    // inserted entry is expected to copy.
    std::string xml = "<scenario>\n  <Dependency><Location>" + location + "</Location></Dependency>\n  <Other>\n";
    // One element per line, each two spaces further in: 4 spaces at i = 1, 202 at i = 100.
    for (int i = 1; i <= 100; ++i) xml += std::string(static_cast<std::size_t>(2 + 2 * i), ' ') + "<d>\n";
    // Counts down so that the innermost element closes first and each end tag stands under its
    // start tag.
    for (int i = 100; i >= 1; --i) xml += std::string(static_cast<std::size_t>(2 + 2 * i), ' ') + "</d>\n";
    xml += "  </Other>\n  <Flat>";
    // These levels have no line breaks or indentation: growing by two spaces a level, the start
    // tags alone would need about ten billion bytes. Code that called itself once per level would
    // need a hundred thousand nested calls here.
    for (int i = 0; i < 100000; ++i) xml += "<d>";
    for (int i = 0; i < 100000; ++i) xml += "</d>";
    // The appended text becomes the root's last child, directly before its end tag, which is where
    // a new scripts-list entry is expected.
    return xml + "</Flat>\n" + appended + "</scenario>\n";
}

// One accepted companion: a name for the failure trace, the bytes put on disk and the bytes Build
// must leave there.
struct Unusual {
    std::string name;
    std::string in;
    std::string out;  // exactly the bytes to be saved
};

// Builds the table of accepted companions. Where an entry with Location 0x4a0 exists, its
// Translation and ChunkCount are replaced in place, or added if absent; otherwise a whole entry is
// appended to the root. Pieces that merely adjoin, such as "0x" followed by a CDATA section with
// "2A00", count as one number, while the refused cases above have a comment, instruction or
// element between the pieces.
std::vector<Unusual> UnusualCases() {
    using testsupport::CompanionEntry;
    // Input and expected text come from the same helper, so their layout agrees and a mismatch
    // points at the numbers or the last entry. Location and Translation are judged separately: one
    // entry ends with Location 0x2468 beside a Translation of 0x1C00, which lies below 0x2400 and
    // stays.
    const std::string plain = testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries());
    // At and after 0x2400 each number moves by 0x68; the scripts-list entry goes last.
    const std::string plainSaved = testsupport::BuildCompanionXml({
        {"Dependency", "0x100", "", ""},
        {"Reflexive", "0x2468", "0x1C00", "0"},
        {"Reflexive", "0x2868", "0x2A68", "3"},
        {"Dependency", "0x2C68", "", ""},
        {"Reflexive", "0x4a0", "0x240C", "1"},
    });
    // The file name mixes characters of different widths. In UTF-8 it takes 3 + 3 + 1 + 4 = 11
    // bytes, in UTF-16 five units or 10 bytes, the last character being a surrogate pair. An edit
    // placed by offsets from the wrong encoding would therefore miss the number behind it.
    const std::string wide =
        "<scenario>\n  <Dependency><Filename>\xE5\x9C\xB0\xE5\x9B\xBE \xF0\x9F\x98\x80</Filename>"
        "<Location>0x2400</Location></Dependency>\n</scenario>\n";
    // Only the number and the added entry differ from the input. As the whole text is converted
    // afterwards, the added entry is also expected in the file's encoding and, in the CRLF case,
    // with its line ends.
    const std::string wideSaved =
        "<scenario>\n  <Dependency><Filename>\xE5\x9C\xB0\xE5\x9B\xBE \xF0\x9F\x98\x80</Filename>"
        "<Location>0x2468</Location></Dependency>\n" + kEntryTwoSpaces + "</scenario>\n";
    // Joined to the text before conversion, so the declaration is itself in UTF-16. Only the
    // little-endian case has it; the big-endian one must be recognised by its byte order mark
    // alone.
    const std::string utf16Declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    // Replacements may change a text's length, as when Translation "0x1" becomes "0x240C", so
    // later bytes shift but must not otherwise differ. Blanks around a number stay: " 0x2800 "
    // becomes " 0x2868 ". Added lines follow the file's own indentation step: with entries three
    // spaces in, the new fields stand at six, and with entries at four, the missing fields are
    // added at eight. In the character reference case "&#x30;" is the digit 0, so it is part of
    // the number and is replaced with it.
    return {
        {"the builder's companion", plain, plainSaved},
        {"CRLF line ends", Crlf(plain), Crlf(plainSaved)},
        {"an internal subset without entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE scenario [\n  <!ELEMENT scenario ANY>\n"
         "  <!ATTLIST Dependency kind CDATA \"tag\">\n  <!-- declares no entity -->\n  <?note subset?>\n]>\n"
         "<scenario>\n  <Dependency kind=\"x\"><Location>0x2400</Location></Dependency>\n"
         "  <Reflexive><Location>0x100</Location><Translation>0x2A00</Translation><ChunkCount>2"
         "</ChunkCount></Reflexive>\n</scenario>\n",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE scenario [\n  <!ELEMENT scenario ANY>\n"
         "  <!ATTLIST Dependency kind CDATA \"tag\">\n  <!-- declares no entity -->\n  <?note subset?>\n]>\n"
         "<scenario>\n  <Dependency kind=\"x\"><Location>0x2468</Location></Dependency>\n"
         "  <Reflexive><Location>0x100</Location><Translation>0x2A68</Translation><ChunkCount>2"
         "</ChunkCount></Reflexive>\n" + kEntryTwoSpaces + "</scenario>\n"},
        {"UTF-16 little-endian with a byte order mark",
         catalogue::Utf16(utf16Declaration + wide, false), catalogue::Utf16(utf16Declaration + wideSaved, false)},
        {"UTF-16 big-endian with a byte order mark, CRLF and no declaration",
         catalogue::Utf16(Crlf(wide), true), catalogue::Utf16(Crlf(wideSaved), true)},
        {"Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<sc\xE9nario v=\"\xA9\">\n\t<Dependency><Filename>"
         "caf\xE9 \xFF</Filename><Location>0x2400</Location></Dependency>\n</sc\xE9nario>\n",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<sc\xE9nario v=\"\xA9\">\n\t<Dependency><Filename>"
         "caf\xE9 \xFF</Filename><Location>0x2468</Location></Dependency>\n" + kEntryTab + "</sc\xE9nario>\n"},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBF<scenario>\n\t<Dependency><Location>0x2400</Location></Dependency>\n</scenario>",
         "\xEF\xBB\xBF<scenario>\n\t<Dependency><Location>0x2468</Location></Dependency>\n" + kEntryTab +
             "</scenario>"},
        {"comments and processing instructions everywhere",
         "<?xml version=\"1.0\"?>\n<!--before--><?pi before?>\n<scenario><!--in the root--><?pi in the root?>\n"
         "  <Dependency><!--in an entry--><Location><!--c-->0x2400<?p after?></Location><?pi?></Dependency>\n"
         "  <!--between-->\n  <Reflexive><Location><!--l-->0x4a0</Location><!--x--><Translation><?t?>0x10"
         "<!--t--></Translation><ChunkCount><!--n-->3</ChunkCount><!--end--></Reflexive>\n"
         "</scenario><!--after--><?pi after?>\n<!--last-->\n",
         "<?xml version=\"1.0\"?>\n<!--before--><?pi before?>\n<scenario><!--in the root--><?pi in the root?>\n"
         "  <Dependency><!--in an entry--><Location><!--c-->0x2468<?p after?></Location><?pi?></Dependency>\n"
         "  <!--between-->\n  <Reflexive><Location><!--l-->0x4a0</Location><!--x--><Translation><?t?>0x240C"
         "<!--t--></Translation><ChunkCount><!--n-->1</ChunkCount><!--end--></Reflexive>\n"
         "</scenario><!--after--><?pi after?>\n<!--last-->\n"},
        // A number in two pieces is written into the first; the CDATA delimiters stay.
        {"CDATA fields",
         "<scenario>\n\t<Dependency><Location><![CDATA[0x2400]]></Location></Dependency>\n"
         "\t<Reflexive><Location><![CDATA[ 0x2800 ]]></Location><Translation>0x<![CDATA[2A00]]></Translation>"
         "<ChunkCount><![CDATA[3]]></ChunkCount></Reflexive>\n"
         "\t<Reflexive><Location><![CDATA[0x4a0]]></Location><Translation><![CDATA[0x1]]></Translation>"
         "<ChunkCount><![CDATA[7]]></ChunkCount></Reflexive>\n</scenario>\n",
         "<scenario>\n\t<Dependency><Location><![CDATA[0x2468]]></Location></Dependency>\n"
         "\t<Reflexive><Location><![CDATA[ 0x2868 ]]></Location><Translation>0x2A68<![CDATA[]]></Translation>"
         "<ChunkCount><![CDATA[3]]></ChunkCount></Reflexive>\n"
         "\t<Reflexive><Location><![CDATA[0x4a0]]></Location><Translation><![CDATA[0x240C]]></Translation>"
         "<ChunkCount><![CDATA[1]]></ChunkCount></Reflexive>\n</scenario>\n"},
        {"a self-closing root", "<?xml version=\"1.0\"?>\n<scenario kind='s'/>\n<!--after-->\n",
         "<?xml version=\"1.0\"?>\n<scenario kind='s'>\n" + kEntryTab + "</scenario>\n<!--after-->\n"},
        {"a root with only text", "<scenario>no entries &amp; no fields</scenario>",
         "<scenario>no entries &amp; no fields\n" + kEntryTab + "</scenario>"},
        {"deep nesting", DeepCompanion("0x2400", ""), DeepCompanion("0x2468", kEntryTwoSpaces)},
        {"fields whose first child is a comment",
         "<scenario>\n  <Dependency><Location><!--c-->0x100</Location></Dependency>\n"
         "  <Dependency><Location><!--c-->0x2400</Location></Dependency>\n"
         "  <Reflexive><Location><!--c--> 0x2800</Location><Translation><!--t-->0x2A00</Translation>"
         "<ChunkCount>3</ChunkCount></Reflexive>\n</scenario>\n",
         "<scenario>\n  <Dependency><Location><!--c-->0x100</Location></Dependency>\n"
         "  <Dependency><Location><!--c-->0x2468</Location></Dependency>\n"
         "  <Reflexive><Location><!--c--> 0x2868</Location><Translation><!--t-->0x2A68</Translation>"
         "<ChunkCount>3</ChunkCount></Reflexive>\n" + kEntryTwoSpaces + "</scenario>\n"},
        {"a scripts-list count whose first child is a comment",
         "<scenario>\n  <Reflexive>\n    <Location>0x4a0</Location>\n    <Translation>0x1800</Translation>\n"
         "    <ChunkCount><!--n-->3</ChunkCount>\n  </Reflexive>\n</scenario>\n",
         "<scenario>\n  <Reflexive>\n    <Location>0x4a0</Location>\n    <Translation>0x240C</Translation>\n"
         "    <ChunkCount><!--n-->1</ChunkCount>\n  </Reflexive>\n</scenario>\n"},
        // A reference beside a number stays; one inside it goes with it.
        {"character references in texts",
         "<scenario>\n  <Dependency><Filename>a&#13;b&#xD;&lt;&amp;&#x263A;</Filename>"
         "<Location>0x2400&#13;</Location></Dependency>\n"
         "  <Dependency><Location>&#13;&#10;0x2800</Location></Dependency>\n"
         "  <Dependency><Location>&#x30;x2C00</Location></Dependency>\n</scenario>\n",
         "<scenario>\n  <Dependency><Filename>a&#13;b&#xD;&lt;&amp;&#x263A;</Filename>"
         "<Location>0x2468&#13;</Location></Dependency>\n"
         "  <Dependency><Location>&#13;&#10;0x2868</Location></Dependency>\n"
         "  <Dependency><Location>0x2C68</Location></Dependency>\n" + kEntryTwoSpaces + "</scenario>\n"},
        {"quoting, attribute order and tag layout",
         "<scenario  b = 'x'   a=\"&quot;y&quot;\" >\n   <Dependency\n       kind='a&amp;b'><Location >0x2400"
         "</Location ></Dependency >\n</scenario >\n",
         "<scenario  b = 'x'   a=\"&quot;y&quot;\" >\n   <Dependency\n       kind='a&amp;b'><Location >0x2468"
         "</Location ></Dependency >\n   <Reflexive>\n      <Location>0x4a0</Location>\n"
         "      <Translation>0x240C</Translation>\n      <ChunkCount>1</ChunkCount>\n   </Reflexive>\n"
         "</scenario >\n"},
        // marker.dtd declares an entity: read, it would refuse the file.
        {"standalone, with an external DTD that is never read",
         "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE scenario SYSTEM \"marker.dtd\">\n<scenario>\n"
         "  <Dependency><Location>0x2400</Location></Dependency>\n</scenario>\n",
         "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE scenario SYSTEM \"marker.dtd\">\n<scenario>\n"
         "  <Dependency><Location>0x2468</Location></Dependency>\n" + kEntryTwoSpaces + "</scenario>\n"},
        {"a scripts-list entry missing its fields",
         "<scenario>\n    <Reflexive>\n        <Location>0x4a0</Location>\n    </Reflexive>\n</scenario>\n",
         "<scenario>\n    <Reflexive>\n        <Location>0x4a0</Location>\n"
         "        <Translation>0x240C</Translation>\n        <ChunkCount>1</ChunkCount>\n    </Reflexive>\n"
         "</scenario>\n"},
        // Only the scripts list's count is read.
        {"a split count outside the scripts list",
         "<scenario>\n  <Reflexive><Location>0x100</Location><ChunkCount>1<!--c-->2</ChunkCount></Reflexive>\n"
         "</scenario>\n",
         "<scenario>\n  <Reflexive><Location>0x100</Location><ChunkCount>1<!--c-->2</ChunkCount></Reflexive>\n" +
             kEntryTwoSpaces + "</scenario>\n"},
        {"the largest Location that can move",
         "<scenario>\n  <Dependency><Location>0xFFFFFF97</Location></Dependency>\n</scenario>\n",
         "<scenario>\n  <Dependency><Location>0xFFFFFFFF</Location></Dependency>\n" + kEntryTwoSpaces +
             "</scenario>\n"},
    };
}

// Builds once with the companion the scenario comes with to get a reference meta file, then
// repeats the same input with each unusual companion. The companion's form must affect nothing but
// the companion itself.
TEST(CompanionCatalogue, UnusualCompanionsAreUpdatedByteFaithfully) {
    // Declared outside the block because it is needed after the scenario that produced it is gone.
    std::string plainMeta;
    {
        catalogue::Scenario s;
        // Fatal on purpose of the comparison below: without a successful plain Build there is no
        // reference to hold the other meta files against.
        ASSERT_EQ(compiler::Build(s.state, catalogue::kWorkedInput), "done!");
        plainMeta = testsupport::ReadFile(s.files.meta);
    }
    for (const Unusual& c : UnusualCases()) {
        SCOPED_TRACE(c.name);
        catalogue::Scenario s;
        testsupport::WriteFile(s.files.xml, c.in);
        // Written for every case, although only one names it, and before the listing, so that it
        // counts as already present.
        testsupport::WriteFile(s.dir.Path() / "marker.dtd", "<!ENTITY m \"MARKER-FROM-OUTSIDE-7f3a\">");
        // The names are listed instead of taking a snapshot, because here both files are meant to
        // change while the set of files is not.
        const std::set<std::string> listing = catalogue::Listing(s.dir.Path());
        try {
            // A wrong return value ends the whole test, whereas an Error is recorded below and the
            // remaining cases still run.
            ASSERT_EQ(compiler::Build(s.state, catalogue::kWorkedInput), "done!");
        } catch (const platform::Error& e) {
            ADD_FAILURE() << e.what();
            // Skips the comparisons, which after a failed Build would only repeat that nothing was
            // updated.
            continue;
        }
        // Compared byte for byte, so a changed line end, quote, reference or byte order mark fails
        // the case even if the XML would mean the same.
        EXPECT_EQ(testsupport::ReadFile(s.files.xml), c.out);
        EXPECT_EQ(testsupport::ReadFile(s.files.meta), plainMeta) << "the meta file differs from a plain build's";
        // The same names as before show that no temporary file was left behind and that marker.dtd
        // is still there.
        EXPECT_EQ(catalogue::Listing(s.dir.Path()), listing);
    }
}

}  // namespace
