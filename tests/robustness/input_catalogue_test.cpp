// Input, through every walker of the script-command XML: Build (both files on disk), Convert
// and the text rendering. Each either works as specified or is refused with a clear message;
// a refusal leaves both files, the folder and the state as they were. Documents the parser
// refuses on every surface are in xml_refusal_catalogue_test.cpp.
#include <functional>
#include <optional>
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
#include "support/NestedXml.h"
#include "support/WorkedNodes.h"

namespace {

using testsupport::NestedXml;

struct Results {
    std::string meta;                  // the built meta file
    scenario::ScenarioState reloaded;  // the built meta file, loaded into a fresh state
    std::vector<std::string> rows;     // Convert's rows
    scenario::ScenarioState converted;
    std::string rendered;              // XmlRead of the document element
};

struct Case {
    std::string name;
    std::string input;
    std::string refusal;  // the parse's message; empty: every walker works
    std::function<void(const Results&)> check = nullptr;
};

// Every walker on an Input they all accept; nullopt (and a failure) when one refuses it.
std::optional<Results> Accept(const std::string& input) {
    Results r;
    try {
        catalogue::Scenario s;
        if (compiler::Build(s.state, input) != "done!") {
            ADD_FAILURE() << "Build did not finish";
            return std::nullopt;
        }
        r.meta = testsupport::ReadFile(s.files.meta);
        scenario::LoadScenario(r.reloaded, platform::FolderItem(s.files.meta));

        // Convert, into a state that holds a node already.
        r.converted.SyntaxCache.resize(1);
        r.converted.SyntaxByIdent[0] = 0;
        r.rows = compiler::Convert(r.converted, input, "-7000");
        EXPECT_EQ(r.converted.SyntaxCache.size(), 1 + r.rows.size());

        const platform::XmlDocument doc = compiler::ParseScriptXml(input);
        r.rendered = compiler::XmlRead(doc.DocumentElement(), "so far ");
    } catch (const platform::Error& e) {
        ADD_FAILURE() << e.what();
        return std::nullopt;
    }
    return r;
}

void ExpectRefused(const std::string& input, const std::string& message) {
    catalogue::Scenario s;
    catalogue::ExpectRefusedAsInput(
        s, input, [&](const platform::MalformedXmlError& e) { EXPECT_EQ(e.what(), message); });
}

// The worked Input with `after` just after its one statement and `before` just before it.
std::string WorkedWith(const std::string& after, const std::string& before = "") {
    std::string input(catalogue::kWorkedInput);
    input.replace(input.find("</script>"), 0, after);
    input.replace(input.find("<ScriptCommand"), 0, before);
    return input;
}

const Results& Worked() {
    static const Results worked = [] {
        const std::optional<Results> r = Accept(std::string(catalogue::kWorkedInput));
        return r ? *r : Results{};
    }();
    return worked;
}

// "中😀": three bytes and four.
const std::string kWide = "\xE4\xB8\xAD\xF0\x9F\x98\x80";

const std::vector<std::string> kWorkedRows = {"-6997", "-6996", "-7000", "-6999", "-6998"};
const std::string kWorkedRendering = "so far  (sleep 30 )\n";

void ExpectAsWorked(const Results& r) {
    EXPECT_EQ(r.meta, Worked().meta);
    EXPECT_EQ(r.rows, kWorkedRows);
    EXPECT_EQ(r.rendered, kWorkedRendering);
}

// A node that is no statement, after the statement: Build makes no record of it, but it is the
// statement's later sibling, so the statement's call record links to the counter after it
// (-7305 + 3). Convert gives it a row of its own, the rendering a blank.
void ExpectNodeAfterTheStatement(const Results& r) {
    std::vector<scenario::Syntax> want = Worked().reloaded.SyntaxCache;
    ASSERT_EQ(want.size(), 10u);
    want[4].SibExpPointer = -7302;
    EXPECT_EQ(r.reloaded.SyntaxCache, want);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"-6996", "-6995", "-7000", "-6999", "-6998", "-6997"}));
    EXPECT_EQ(r.rendered, kWorkedRendering + " ");
}

std::vector<Case> Cases() {
    const std::string tooDeep =
        "Input nests its elements more than 1000 levels below the document element (line 1, column 3004)";
    return {
        {"the worked Input", std::string(catalogue::kWorkedInput), "",
         [](const Results& r) {
             testsupport::ExpectWorkedNodes(r.reloaded.SyntaxCache, 0x2000, 0x638);
             EXPECT_EQ(r.rows, kWorkedRows);
             EXPECT_EQ(r.rendered, kWorkedRendering);
         }},
        {"nested one past the limit", NestedXml(1001), tooDeep},
        {"nested a hundred thousand deep", NestedXml(100000), tooDeep},
        {"a text node one past the limit is no element",
         NestedXml(999, "<ScriptCommand Command=\"c\">t</ScriptCommand>"), "",
         [](const Results& r) {
             EXPECT_EQ(r.rendered, "so far " + std::string(999, ' ') + "(c  )\n");
             EXPECT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
         }},
        {"nested exactly to the limit", NestedXml(1000), "",
         [](const Results& r) {
             EXPECT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.rows.size(), 2u + 999u);  // the begin rows, one per element below the script
         }},
        // Whitespace-only text is judged on its characters once references are resolved, and
        // only XML's four characters are whitespace.
        {"&#32; after the statement is dropped", WorkedWith("&#32;"), "", ExpectAsWorked},
        {"XML's four whitespace characters as references are dropped", WorkedWith("&#9;&#10;&#13;&#32;"), "",
         ExpectAsWorked},
        {"a no-break space after the statement is text", WorkedWith("&#xA0;"), "", ExpectNodeAfterTheStatement},
        {"a no-break space typed as a character is text", WorkedWith("\xC2\xA0"), "",
         ExpectNodeAfterTheStatement},
        {"a line separator is text", WorkedWith("\xE2\x80\xA8"), "", ExpectNodeAfterTheStatement},
        {"an empty CDATA section is a node", WorkedWith("<![CDATA[]]>"), "", ExpectNodeAfterTheStatement},
        {"a comment after the statement", WorkedWith("<!--c-->"), "", ExpectNodeAfterTheStatement},
        // Before the statement it links nothing: Build's records are those without it.
        {"a no-break space before the statement", WorkedWith("", "&#xA0;"), "",
         [](const Results& r) {
             EXPECT_EQ(r.meta, Worked().meta);
             EXPECT_EQ(r.rows, (std::vector<std::string>{"-6996", "-6995", "-7000", "-6999", "-6998", "-6997"}));
             EXPECT_EQ(r.rendered, "so far   (sleep 30 )\n");
         }},
        // References and defaults are the parser's: the texts are what XML says they are.
        {"character references in a value", [] {
             std::string input(catalogue::kWorkedInput);
             input.replace(input.find("Value=\"30\""), 10, "Value=\"&#51;&#x30;\"");
             return input;
         }(), "", ExpectAsWorked},
        {"a value defaulted by the internal subset", [] {
             std::string input(catalogue::kWorkedInput);
             input.erase(input.find(" Value=\"30\""), 11);
             return "<!DOCTYPE scripts [<!ATTLIST ScriptValue Value CDATA \"30\">]>" + input;
         }(), "", ExpectAsWorked},
        // A literal tab in an attribute reads as a space, a tab written as a reference stays.
        {"predefined entities and a normalised name",
         "<scripts><script NameAttr=\"&lt;a\tb&#9;c&amp;&gt;&quot;&apos;\"/></scripts>", "",
         [](const Results& r) {
             ASSERT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.reloaded.ScriptHeaderCache[0].Name, "<a b\tc&>\"'");
         }},
        // Input is characters: its texts are stored as UTF-8, whatever its declaration says.
        {"characters beyond ASCII in names and commands",
         "<s><x NameAttr=\"\xC3\xA9\" TypeAttr=\"1\"><ScriptCommand Command=\"" + kWide +
             "\" EngineId=\"2\" ValueType=\"0\"/></x></s>",
         "",
         [](const Results& r) {
             ASSERT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.reloaded.ScriptHeaderCache[0].Name, "\xC3\xA9");
             bool found = false;
             for (const auto& n : r.reloaded.SyntaxCache) found = found || n.Command == kWide;
             EXPECT_TRUE(found);
             EXPECT_EQ(r.rendered, "so far  (" + kWide + " )\n");
             EXPECT_EQ(r.converted.SyntaxCache.at(1).Command, kWide);
         }},
        {"an encoding declaration is ignored",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s><x NameAttr=\"caf\xC3\xA9\"/></s>", "",
         [](const Results& r) {
             ASSERT_EQ(r.reloaded.ScriptHeaderCache.size(), 1u);
             EXPECT_EQ(r.reloaded.ScriptHeaderCache[0].Name, "caf\xC3\xA9");
         }},
    };
}

TEST(InputCatalogue, EveryWalkerWorksOrRefusesWithoutChangingAnything) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (!c.refusal.empty()) {
            ExpectRefused(c.input, c.refusal);
            continue;
        }
        const std::optional<Results> results = Accept(c.input);
        if (results) c.check(*results);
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
