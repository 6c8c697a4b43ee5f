// Bad Input, through every walker of the script-command XML: Build (both files on disk), Convert
// and the text rendering. Each either works as specified or is refused with a clear message;
// a refusal leaves both files, the folder and the state as they were.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "compiler/Build.h"
#include "compiler/Convert.h"
#include "compiler/ScriptXml.h"
#include "compiler/XmlRead.h"
#include "platform/Errors.h"
#include "platform/Xml.h"

namespace {

enum class Outcome { Works, Malformed, Refused };

struct Results {
    scenario::ScenarioState reloaded;  // the built meta file, loaded into a fresh state
    std::vector<std::string> rows;     // Convert's rows
    scenario::ScenarioState converted;
    std::string rendered;              // XmlRead of the document element
};

struct Case {
    std::string name;
    std::string input;
    Outcome outcome;
    std::vector<std::string> says;  // parts of every surface's message
    std::function<void(const Results&)> check = nullptr;
};

std::string Nested(int depth, const std::string& inner = "") {
    std::string s = "<r>";
    for (int i = 0; i < depth; ++i) s += "<a>";
    s += inner;
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s + "</r>";
}

std::vector<Case> Cases() {
    return {
        {"empty", "", Outcome::Malformed, {"not well-formed XML", "No document element found"}},
        {"blanks only", " \n\t ", Outcome::Malformed, {"not well-formed XML", "No document element found"}},
        {"a declaration only", "<?xml version=\"1.0\"?>", Outcome::Malformed, {"No document element found"}},
        {"text only", "scripts", Outcome::Malformed, {"not well-formed XML"}},
        {"unclosed root", "<scripts><a NameAttr=\"x\">", Outcome::Malformed, {"not well-formed XML", "line 1"}},
        {"mismatched tags on line 3", "<scripts>\n<a>\n</b></scripts>", Outcome::Malformed,
         {"Start-end tags mismatch", "line 3"}},
        {"two roots", "<a/><b/>", Outcome::Malformed, {"More than one top-level element"}},
        {"text after the root", "<a/>tail", Outcome::Malformed, {"Text outside the root element"}},
        {"repeated attribute", "<s><a NameAttr=\"x\" NameAttr=\"y\"/></s>", Outcome::Malformed,
         {"Attribute \"NameAttr\" repeated"}},
        {"broken attribute", "<s><a NameAttr=x/></s>", Outcome::Malformed, {"not well-formed XML"}},
        {"a zero byte inside", std::string("<s><a NameAttr=\"x\0y\"/></s>", 25), Outcome::Malformed,
         {"not well-formed XML"}},
        {"nested one past the limit", Nested(1001), Outcome::Refused, {"more than 1000 levels"}},
        {"nested a hundred thousand deep", Nested(100000), Outcome::Refused, {"more than 1000 levels"}},
        {"a text node one past the limit is no element",
         Nested(999, "<ScriptCommand Command=\"c\">t</ScriptCommand>"), Outcome::Works, {},
         [](const Results& r) {
             EXPECT_EQ(r.rendered, "so far " + std::string(999, ' ') + "(c  )\n");
             EXPECT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
         }},
        {"nested exactly to the limit", Nested(1000), Outcome::Works, {},
         [](const Results& r) {
             EXPECT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.rows.size(), 2u + 999u);  // the begin rows, one per element below the script
         }},
        // Texts are taken as their bytes.
        {"non-UTF-8 bytes in names and commands",
         "<s><x NameAttr=\"\xE9\" TypeAttr=\"1\"><ScriptCommand Command=\"\xFF\xFE\" EngineId=\"2\" "
         "ValueType=\"0\"/></x></s>",
         Outcome::Works, {},
         [](const Results& r) {
             ASSERT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.reloaded.ScriptHeaderCache[0].Name, "\xE9");
             bool found = false;
             for (const auto& n : r.reloaded.SyntaxCache) found = found || n.Command == "\xFF\xFE";
             EXPECT_TRUE(found);
             EXPECT_EQ(r.rendered, "so far  (\xFF\xFE )\n");
             EXPECT_EQ(r.converted.SyntaxCache.at(1).Command, "\xFF\xFE");
         }},
        // Entities are never expanded and nothing outside the text is read.
        {"an internal entity",
         "<!DOCTYPE s [<!ENTITY big \"0123456789012345678901234567890123456789\">]>"
         "<s><x NameAttr=\"&big;\"><ScriptCommand Command=\"&big;\"/></x></s>",
         Outcome::Works, {},
         [](const Results& r) {
             ASSERT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.reloaded.ScriptHeaderCache[0].Name, "&big;");
             EXPECT_EQ(r.rendered, "so far  (&big; )\n");
         }},
        {"an external DOCTYPE and entity",
         "<!DOCTYPE s SYSTEM \"/etc/passwd\" [<!ENTITY ext SYSTEM \"/etc/hostname\">]>"
         "<s><x NameAttr=\"n\"><ScriptCommand Command=\"&ext;\"/></x></s>",
         Outcome::Works, {},
         [](const Results& r) { EXPECT_EQ(r.rendered, "so far  (&ext; )\n"); }},
    };
}

TEST(InputCatalogue, EveryWalkerWorksOrRefusesWithoutChangingAnything) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Results results;
        const auto expectMessage = [&](const platform::Error& e, Outcome kind) {
            EXPECT_EQ(kind, c.outcome) << e.what();
            for (const std::string& part : c.says) EXPECT_TRUE(catalogue::Says(e.what(), {part}));
        };

        // Build, on disk.
        catalogue::Scenario s;
        const catalogue::Snapshot before(s);
        try {
            EXPECT_EQ(compiler::Build(s.state, c.input), "done!");
            EXPECT_EQ(c.outcome, Outcome::Works);
            scenario::LoadScenario(results.reloaded, platform::FolderItem(s.files.meta));
        } catch (const platform::MalformedXmlError& e) {
            expectMessage(e, Outcome::Malformed);
            before.ExpectUnchanged(s, "Build");
        } catch (const platform::RefusedError& e) {
            expectMessage(e, Outcome::Refused);
            before.ExpectUnchanged(s, "Build");
        }

        // Convert, into a state that holds a node already.
        scenario::ScenarioState state;
        state.SyntaxCache.resize(1);
        state.SyntaxByIdent[0] = 0;
        const scenario::ScenarioState untouched = state;
        try {
            results.rows = compiler::Convert(state, c.input, "-7000");
            EXPECT_EQ(c.outcome, Outcome::Works);
            EXPECT_EQ(state.SyntaxCache.size(), 1 + results.rows.size());
        } catch (const platform::MalformedXmlError& e) {
            expectMessage(e, Outcome::Malformed);
            EXPECT_TRUE(state == untouched);
        } catch (const platform::RefusedError& e) {
            expectMessage(e, Outcome::Refused);
            EXPECT_TRUE(state == untouched);
        }
        results.converted = state;

        // The text rendering.
        try {
            const platform::XmlDocument doc = compiler::ParseScriptXml(c.input);
            results.rendered = compiler::XmlRead(doc.DocumentElement(), "so far ");
            EXPECT_EQ(c.outcome, Outcome::Works);
        } catch (const platform::MalformedXmlError& e) {
            expectMessage(e, Outcome::Malformed);
        } catch (const platform::RefusedError& e) {
            expectMessage(e, Outcome::Refused);
        }

        if (c.outcome == Outcome::Works && !::testing::Test::HasFailure()) c.check(results);
    }
}

}  // namespace

namespace {

// One script of `values` value nodes under one command: 7 fixed, begin and closing records, 2
// for the command, one per value.
std::string ScriptOfRecords(int records, const std::string& name = "s") {
    std::string input = "<scripts><script NameAttr=\"" + name + "\"><ScriptCommand Command=\"c\">";
    for (int i = 0; i < records - 9; ++i) input += "<ScriptValue ValueType=\"7\" Value=\"1\"/>";
    return input + "</ScriptCommand></script></scripts>";
}

// A scenario whose syntax data has room for every record the identities can number.
testsupport::MetaSpec RoomySpec() {
    testsupport::MetaSpec spec;
    spec.syntaxDataSize = 0x38 + 20 * 7400;
    spec.scriptTable = 0x600 + spec.syntaxDataSize + 0x100;
    spec.fileSize = spec.scriptTable + 0x400 + 0x200;
    return spec;
}

// The limits the tool enforces, at their edges: a name of 31 bytes, 7,309 records in one Build.
TEST(InputCatalogue, LimitsHoldExactlyAtTheirEdges) {
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> refusal;  // empty: builds
    } cases[] = {
        {"a name of 31 bytes", ScriptOfRecords(10, std::string(31, 'n')), {}},
        {"a name of 32 bytes", ScriptOfRecords(10, std::string(32, 'n')), {std::string(32, 'n'), "32"}},
        {"7,309 records", ScriptOfRecords(7309), {}},
        {"7,310 records", ScriptOfRecords(7310), {"7310", "7309"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        catalogue::Scenario s(RoomySpec());
        const catalogue::Snapshot before(s);
        if (c.refusal.empty()) {
            EXPECT_EQ(compiler::Build(s.state, c.input), "done!");
            scenario::ScenarioState fresh;
            scenario::LoadScenario(fresh, platform::FolderItem(s.files.meta));
            EXPECT_EQ(fresh.SyntaxCache.size() * 20, s.state.SyntaxBlock.Size());
            continue;
        }
        try {
            compiler::Build(s.state, c.input);
            ADD_FAILURE() << "built";
        } catch (const platform::RefusedError& e) {
            for (const std::string& part : c.refusal) EXPECT_TRUE(catalogue::Says(e.what(), {part}));
        }
        before.ExpectUnchanged(s, c.what);
    }
}

}  // namespace
