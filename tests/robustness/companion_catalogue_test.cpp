// Bad companion XMLs, through Build on disk: each builds as specified (entities never expanded,
// nothing outside the file read, an unused DOCTYPE harmless) or is refused with a message naming
// the file and the fault, both files, the folder and the state left as they were.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "compiler/Build.h"
#include "platform/Errors.h"

namespace {

constexpr const char* kMarker = "MARKER-FROM-OUTSIDE-7f3a";

struct Case {
    std::string name;
    std::string xml;  // "<missing>": no companion XML; "<folder>": a folder in its place
    std::vector<std::string> refusal;  // parts of the message; empty: Build succeeds
    std::function<void(const std::string& written)> check = nullptr;
};

std::string Entry(const std::string& kind, const std::string& fields) {
    return "<scenario><" + kind + ">" + fields + "</" + kind + "></scenario>";
}

std::string Deep(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<d>";
    for (int i = 0; i < depth; ++i) s += "</d>";
    return s;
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

std::vector<Case> Cases() {
    const std::vector<std::string> notXml = {"map.scnr.xml", "is not well-formed XML", "Build changed nothing"};
    auto with = [](std::vector<std::string> parts, const std::string& more) {
        parts.push_back(more);
        return parts;
    };
    return {
        {"missing", "<missing>", {"map.scnr.xml", "is missing or cannot be read", "Build changed nothing"}},
        {"a folder in its place", "<folder>", {"map.scnr.xml", "is missing or cannot be read"}},
        {"empty", "", with(notXml, "No document element found")},
        {"blanks only", "  \n ", with(notXml, "No document element found")},
        {"unclosed", "<scenario><Dependency><Location>0x10</Location>", with(notXml, "line 1")},
        {"mismatched on line 2", "<scenario>\n<Dependency></Reflexive></scenario>",
         with(with(notXml, "Start-end tags mismatch"), "line 2")},
        {"two roots", "<scenario/><scenario/>", with(notXml, "More than one top-level element")},
        {"text after the root", "<scenario/>x", with(notXml, "Text outside the root element")},
        {"an empty Location", Entry("Dependency", "<Location/>"), {"Dependency entry 1", "Location without text"}},
        {"a blank Location", Entry("Dependency", "<Location>  </Location>"),
         {"Dependency entry 1", "Location without text"}},
        {"an empty Translation", Entry("Reflexive", "<Location>0x4a0</Location><Translation></Translation>"),
         {"Reflexive entry 1", "Translation without text"}},
        {"a Location moving past 0xFFFFFFFF", Entry("Dependency", "<Location>0xFFFFFFF0</Location>"),
         {"Dependency entry 1", "0xFFFFFFF0", "not a whole number from 0 to 0xFFFFFFFF"}},
        {"a Location of 1e30", Entry("Dependency", "<Location>1e30</Location>"),
         {"Dependency entry 1", "1e30", "not a whole number"}},
        // Texts are taken as bytes; the encoding read is the one written back.
        {"non-UTF-8 bytes in a UTF-8 file",
         Entry("Dependency", "<Location>0x2400</Location><Filename>\xFF\xFE</Filename>"), {},
         [](const std::string& out) {
             EXPECT_NE(out.find("<Filename>\xFF\xFE</Filename>"), std::string::npos) << out;
             EXPECT_NE(out.find("0x2468"), std::string::npos) << out;
         }},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                        Entry("Dependency", "<Location>0x2400</Location><Filename>caf\xE9</Filename>"),
         {}, [](const std::string& out) {
             EXPECT_NE(out.find("caf\xE9<"), std::string::npos) << out;
             EXPECT_EQ(out.find("caf\xC3\xA9"), std::string::npos) << out;
         }},
        // Entities are never expanded; nothing outside the file is read.
        {"nested entities", LaughsXml(), {}, [](const std::string& out) {
             EXPECT_EQ(out.find("lollollol"), std::string::npos);
             EXPECT_LT(out.size(), 2 * LaughsXml().size());
             EXPECT_NE(out.find("<Filename>&amp;lol9;</Filename>"), std::string::npos) << out;
             EXPECT_NE(out.find("<Location>0x2468</Location>"), std::string::npos) << out;
         }},
        {"an external entity",
         "<!DOCTYPE scenario [<!ENTITY ext SYSTEM \"marker.txt\">]>" +
             Entry("Dependency", "<Location>0x2400</Location><Filename>&ext;</Filename>"),
         {}, [](const std::string& out) {
             EXPECT_EQ(out.find(kMarker), std::string::npos);
             EXPECT_NE(out.find("<!DOCTYPE scenario [<!ENTITY ext SYSTEM \"marker.txt\">]>"), std::string::npos);
         }},
        {"an external parameter entity",
         "<!DOCTYPE scenario [<!ENTITY % p SYSTEM \"marker.txt\"> %p;]>" +
             Entry("Dependency", "<Location>0x2400</Location>"),
         {}, [](const std::string& out) { EXPECT_EQ(out.find(kMarker), std::string::npos); }},
        {"an external DOCTYPE defining an entity",
         "<!DOCTYPE scenario SYSTEM \"marker.dtd\">" +
             Entry("Dependency", "<Location>0x2400</Location><Filename>&m;</Filename>"),
         {}, [](const std::string& out) {
             EXPECT_EQ(out.find(kMarker), std::string::npos);
             EXPECT_NE(out.find("&amp;m;"), std::string::npos) << out;
         }},
        // Only the root's entries and their fields are read; depth below them costs no stack,
        // and the saved file stays linear in the document's size (a tab per level on every line
        // would make it quadratic).
        {"nested three thousand deep", Entry("Dependency", "<Location>0x2400</Location>" + Deep(3000)), {},
         [](const std::string& out) {
             EXPECT_NE(out.find("<Location>0x2468</Location>"), std::string::npos);
             EXPECT_LT(out.size(), 4 * Deep(3000).size());
         }},
        {"nested a hundred thousand deep", Entry("Dependency", "<Location>0x2400</Location>" + Deep(100000)), {},
         [](const std::string& out) { EXPECT_LT(out.size(), 4 * Deep(100000).size()); }},
        {"an unused DOCTYPE", "<!DOCTYPE scenario>" + Entry("Dependency", "<Location>0x100</Location>"), {},
         [](const std::string& out) {
             EXPECT_NE(out.find("<!DOCTYPE scenario>"), std::string::npos);
             EXPECT_NE(out.find("<Location>0x100</Location>"), std::string::npos);
         }},
    };
}

TEST(CompanionCatalogue, EachCompanionXmlBuildsAsSpecifiedOrIsRefused) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        catalogue::Scenario s;
        std::filesystem::remove(s.files.xml);
        if (c.xml == "<folder>") {
            std::filesystem::create_directory(s.files.xml);
        } else if (c.xml != "<missing>") {
            testsupport::WriteFile(s.files.xml, c.xml);
        }
        testsupport::WriteFile(s.dir.Path() / "marker.txt", kMarker);
        testsupport::WriteFile(s.dir.Path() / "marker.dtd", std::string("<!ENTITY m \"") + kMarker + "\">");
        const std::string metaBefore = testsupport::ReadFile(s.files.meta);

        if (c.refusal.empty()) {
            ASSERT_EQ(compiler::Build(s.state, catalogue::kWorkedInput), "done!");
            EXPECT_EQ(testsupport::ReadFile(s.files.meta).size(), metaBefore.size() + 0x68);
            c.check(testsupport::ReadFile(s.files.xml));
            continue;
        }
        const catalogue::Snapshot before(s);
        try {
            compiler::Build(s.state, catalogue::kWorkedInput);
            ADD_FAILURE() << "built";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(catalogue::Says(e.what(), {"companion XML"}));
            for (const std::string& part : c.refusal) EXPECT_TRUE(catalogue::Says(e.what(), {part}));
        }
        before.ExpectUnchanged(s, c.name);
    }
}

}  // namespace
