// The companion XML update on documents given as text; each result is compared with the
// document it should equal, serialised the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler/CompanionXml.h"
#include "platform/Errors.h"
#include "platform/Xml.h"

namespace {

using compiler::UpdateScnrXml;
using platform::XmlDocument;

std::string Updated(const std::string& text, int32_t insertedLength, int32_t insertOffset,
                    int32_t addedChunks) {
    XmlDocument doc = XmlDocument::ParseBytes(text);
    UpdateScnrXml(doc, insertedLength, insertOffset, addedChunks);
    return doc.Serialize();
}

std::string Normal(const std::string& text) {
    return XmlDocument::ParseBytes(text).Serialize();
}

std::string Refl(const std::string& loc, const std::string& tr, const std::string& cc) {
    return "<Reflexive><Location>" + loc + "</Location><Translation>" + tr +
           "</Translation><ChunkCount>" + cc + "</ChunkCount></Reflexive>";
}
std::string Dep(const std::string& loc) {
    return "<Dependency><Tagclass>bitm</Tagclass><Location>" + loc +
           "</Location><Filename>a\\b</Filename></Dependency>";
}

// Insertion point 0x2000, one new script, 20 bytes of texts: the file grows by 0x70.
constexpr int32_t kLen = 112, kAt = 0x2000, kOne = 1;

TEST(UpdateScnrXml, WorkedExample) {
    const std::string in = "<tag kind=\"scnr\">" + Dep("0x2000") + Dep("0x1000") +
                           "<!-- note --><Other a=\"0x3000\"><Location>0x3000</Location></Other>" +
                           Refl("0x600", "0x2000", "4") + Refl("0x700", "0x1000", "2") + "</tag>";
    const std::string want =
        "<tag kind=\"scnr\">" + Dep("0x2070") + Dep("0x1000") +
        "<!-- note --><Other a=\"0x3000\"><Location>0x3000</Location></Other>" +
        Refl("0x600", "0x2070", "4") + Refl("0x700", "0x1000", "2") + Refl("0x4a0", "0x2014", "1") +
        "</tag>";
    EXPECT_EQ(Updated(in, kLen, kAt, kOne), Normal(want));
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
        {"0x0001000", "0x0001000"},   {"-1e30", "-1e30"},  // below: never reformatted
        {"0xFFFFFF8F", "0xFFFFFFFF"},                      // the largest offset that may be written
    };
    for (const Case& c : cases) {
        const std::string in = "<r>" + Dep(c.in) + Refl(c.in, c.in, "0") + "</r>";
        const std::string want =
            "<r>" + Dep(c.out) + Refl(c.out, c.out, "0") + Refl("0x4a0", "0x2014", "1") + "</r>";
        EXPECT_EQ(Updated(in, kLen, kAt, kOne), Normal(want)) << c.in;
    }
}

TEST(UpdateScnrXml, ScriptsListEntriesTakeWhatBuildWrote) {
    // Two entries, one in another field order, counts 3 and 9, n = 2: both read 2 at the records.
    const std::string in = "<r>" + Refl("0x4A0", "0x1800", "3") +
                           "<Reflexive><Location>0x04a0</Location><ChunkCount>9</ChunkCount>"
                           "<Translation>0x2400</Translation><x>y</x></Reflexive></r>";
    // 0x2000 + 0x70 - 2 x 92 = 0x1FB8.
    const std::string want = "<r>" + Refl("0x4A0", "0x1FB8", "2") +
                             "<Reflexive><Location>0x04a0</Location><ChunkCount>2</ChunkCount>"
                             "<Translation>0x1FB8</Translation><x>y</x></Reflexive></r>";
    EXPECT_EQ(Updated(in, kLen, kAt, 2), Normal(want));
}

TEST(UpdateScnrXml, EveryFormOf0x4A0MarksTheScriptsList) {
    for (const char* loc : {"0x4a0", "0x4A0", "0x04a0", "1184"}) {
        const std::string in = "<r>" + Refl(loc, "0x0", "0") + "</r>";
        EXPECT_EQ(Updated(in, kLen, kAt, kOne), Normal("<r>" + Refl(loc, "0x2014", "1") + "</r>"))
            << loc;
    }
}

TEST(UpdateScnrXml, MissingFieldsAreAppendedInOrder) {
    const std::string in =
        "<r><Reflexive><Location>0x4a0</Location></Reflexive>"
        "<Reflexive><ChunkCount/><Location>0x4a0</Location></Reflexive>"
        "<Reflexive><Location>0x4a0</Location><ChunkCount><!--c--></ChunkCount>"
        "<Translation>0x10</Translation></Reflexive></r>";
    const std::string want =
        "<r><Reflexive><Location>0x4a0</Location><Translation>0x2014</Translation>"
        "<ChunkCount>1</ChunkCount></Reflexive>"
        "<Reflexive><ChunkCount>1</ChunkCount><Location>0x4a0</Location>"
        "<Translation>0x2014</Translation></Reflexive>"
        "<Reflexive><Location>0x4a0</Location><ChunkCount>1<!--c--></ChunkCount>"
        "<Translation>0x2014</Translation></Reflexive></r>";
    EXPECT_EQ(Updated(in, kLen, kAt, kOne), Normal(want));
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
        want.insert(want.size() - 4, Refl("0x4a0", tr, "1"));
        EXPECT_EQ(Updated(c.in, kLen, c.at, kOne), Normal(want)) << c.what;
    }
}

TEST(UpdateScnrXml, AppendedEntryGoesUnderTheRoot) {
    EXPECT_EQ(Updated("<r/>", kLen, kAt, kOne),
              Normal("<r>" + Refl("0x4a0", "0x2014", "1") + "</r>"));
    EXPECT_EQ(Updated("<r/><!-- after --><?pi x?>", 8, 0x2400, 0),
              Normal("<r>" + Refl("0x4a0", "0x2408", "0") + "</r><!-- after --><?pi x?>"));
}

TEST(UpdateScnrXml, RefusesNamingTheEntry) {
    struct Case {
        const char* what;
        std::string in;
        const char* named;
    };
    const Case cases[] = {
        {"Location without text", "<r>" + Dep("0x10") + "<Dependency><Location/></Dependency></r>",
         "Dependency entry 2"},
        {"Translation without text", "<r><Reflexive><Translation></Translation></Reflexive></r>",
         "Reflexive entry 1"},
        {"scripts list, Translation empty",
         "<r><Reflexive><Location>0x4a0</Location><Translation/><ChunkCount>0</ChunkCount></"
         "Reflexive></r>",
         "Translation without text"},
        {"Location that is an element",
         "<r><Dependency><Location><v>0x10</v></Location></Dependency></r>",
         "Location without text"},
        {"too large", "<r>" + Dep("1e30") + "</r>", "\"1e30\""},
        {"hex too long for 64 bits", "<r>" + Refl("0x1", "0x1FFFFFFFFFFFFFFFFFFFF", "0") + "</r>",
         "0x1FFFFFFFFFFFFFFFFFFFF"},
        {"past 32 bits", "<r>" + Dep("0xFFFFFF90") + "</r>", "0xFFFFFF90"},
        {"fraction", "<r>" + Dep("0x10") + Refl("0x1", "8192.5", "0") + "</r>",
         "Reflexive entry 2"},
    };
    for (const Case& c : cases) {
        XmlDocument doc = XmlDocument::ParseBytes(c.in);
        try {
            UpdateScnrXml(doc, kLen, kAt, kOne);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const platform::RefusedError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(UpdateScnrXml, Latin1FileIsWrittenBackInLatin1) {
    const std::string in =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r><Dependency>"
        "<Filename>caf\xE9</Filename><Location>0x2000</Location></Dependency></r>";
    const std::string out = Updated(in, kLen, kAt, kOne);
    EXPECT_NE(out.find("caf\xE9<"), std::string::npos) << out;
    EXPECT_EQ(out.find("caf\xC3\xA9"), std::string::npos) << out;
    EXPECT_NE(out.find("<Location>0x2070</Location>"), std::string::npos) << out;
    EXPECT_NE(out.find("encoding=\"ISO-8859-1\""), std::string::npos) << out;
}

}  // namespace
