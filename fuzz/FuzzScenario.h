#pragma once
// What the fuzz targets and make_corpus share: the seed inputs, and one synthetic scenario
// written and loaded once per process, so that an iteration needs no temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace fuzzscn {

// One script "x" whose only statement is sleep with the 16-bit value 30.
inline constexpr std::string_view kWorkedInput =
    "<scripts><script NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">"
    "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
    "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
    "</ScriptCommand></script></scripts>";

// Script-command XML seeds: every statement kind, value types, comments and odd nodes.
inline std::vector<std::string> InputSeeds() {
    std::vector<std::string> seeds = {
        std::string(kWorkedInput),
        "<scripts/>",
        "<scripts><a NameAttr=\"empty\" TypeAttr=\"0\" ReTypeAttr=\"0\"/></scripts>",
        "<Scripts>\n  <Script TypeAttr=\"1\" ReTypeAttr=\"4\" NameAttr=\"s\">\n"
        "    <ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">\n"
        "      <ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>\n"
        "    </ScriptCommand>\n  </Script>\n</Scripts>\n",
        "<s><one NameAttr=\"a\" TypeAttr=\"2\" ReTypeAttr=\"0\">"
        "<ScriptCommand Command=\"set\" EngineId=\"7\" ValueType=\"5\">"
        "<GlobalValue ValueType=\"5\" Value=\"flag\"/>"
        "<ScriptValue ValueType=\"5\" ExpType=\"9\" Value=\"true\"/>"
        "<ScriptValue ValueType=\"5\" ExpType=\"9\" Value=\"false\"/></ScriptCommand>"
        "<!-- between --><ScriptCommand Command=\"f\" EngineId=\"0x10\" ValueType=\"6\">"
        "<ScriptValue ValueType=\"6\" ExpType=\"9\" Value=\"-1\"/>"
        "<ScriptValue ValueType=\"6\" ExpType=\"9\" Value=\"2.5e1\"/>"
        "<ScriptValue ValueType=\"8\" ExpType=\"9\" Value=\"100000\"/>"
        "<ScriptValue ValueType=\"65541\" ExpType=\"9\" Value=\"70000\"/>"
        "<ScriptValue ValueType=\"2\" ExpType=\"9\" Value=\"some text\">inner</ScriptValue>"
        "</ScriptCommand></one><two NameAttr=\"b\" TypeAttr=\"1\" ReTypeAttr=\"3\">"
        "<ScriptCommand Command=\"g\"><ScriptCommand Command=\"h\"/></ScriptCommand>"
        "<?ScriptCommand Command=\"pi\"?><![CDATA[c]]></two></s>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s><x NameAttr=\"\xE9\" TypeAttr=\"1\">"
        "<ScriptCommand Command=\"\xFF\xFE\" EngineId=\"-1\" ValueType=\"x\"/></x></s>",
    };
    // Nested one level past the limit, and exactly at it.
    for (const int depth : {1000, 1001}) {
        std::string deep = "<r>";
        for (int i = 0; i < depth; ++i) deep += "<a>";
        for (int i = 0; i < depth; ++i) deep += "</a>";
        seeds.push_back(deep + "</r>");
    }
    return seeds;
}

// Companion XML seeds.
inline std::vector<std::string> CompanionSeeds() {
    using testsupport::CompanionEntry;
    std::string deep = "<scenario><Dependency><Location>0x2400</Location>";
    for (int i = 0; i < 1000; ++i) deep += "<d>";
    for (int i = 0; i < 1000; ++i) deep += "</d>";
    deep += "</Dependency></scenario>";
    return {
        deep,
        testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries()),
        testsupport::BuildCompanionXml({}),
        testsupport::BuildCompanionXml({{"Reflexive", "0x4A0", "0x10", "3"},
                                        {"Reflexive", "0x04a0", "0x2400", "1"},
                                        {"Dependency", "0x2400", "", ""}}),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><scenario><Dependency><Location>0x2400"
        "</Location><Filename>caf\xE9</Filename></Dependency></scenario>",
        "<!DOCTYPE scenario [<!ENTITY e \"0x2400\">]><scenario><Reflexive><ChunkCount>2"
        "</ChunkCount><Translation>0x2500</Translation><Location>0x4a0</Location></Reflexive>"
        "<Dependency><Location>&e;</Location></Dependency></scenario><!-- after -->",
    };
}

// Lists, syntax records and texts in a small file.
inline testsupport::MetaSpec RichSpec() {
    testsupport::MetaSpec rich;
    rich.syntaxData = 0x5B0;
    rich.syntaxDataSize = 0x200;
    rich.lastSlot = 2;
    rich.syntaxRecords = {testsupport::Hex("77 E3 02 00 00 00 08 00 FF FF FF FF 00 00 00 00 78 E3 78 E3"),
                          testsupport::Hex("78 E3 FF FF 08 00 09 00 FF FF FF FF 06 00 00 00 A0 86 01 00"),
                          testsupport::Hex("00 00 FF FF 06 00 09 00 FF FF FF FF FF FF FF FF 00 00 F0 41")};
    rich.scriptTable = 0x900;
    rich.scriptTableSize = 0x40C;
    rich.stringData = std::string("begin\0sleep\0", 12);
    rich.scripts = {{"x", 1, 4, -7300}, {"second", 2, 0, -7290}};
    rich.scriptsOffset = 0x800;
    rich.globals = {{"g", 3, 0, -7280}};
    rich.globalsOffset = 0x8C0;
    rich.fileSize = 0xD20;
    return rich;
}

// A scenario of the builder's defaults in a scratch folder, loaded into a state.
struct Fixture {
    testsupport::TempDir dir;
    testsupport::ScenarioFiles files;
    std::string meta, xml;
    scenario::ScenarioState loaded;
    std::filesystem::path scratch;  // a file the targets may overwrite freely

    Fixture() {
        xml = testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries());
        files = testsupport::WriteScenario(dir.Path(), testsupport::MetaSpec{}, xml);
        meta = testsupport::ReadFile(files.meta);
        scenario::LoadScenario(loaded, platform::FolderItem(files.meta));
        scratch = dir.Path() / "scratch.scnr.meta";
    }

    // The two files in memory, as the loaded state names them.
    platform::MemoryFileSystem Files(std::string_view companion) const {
        platform::MemoryFileSystem fs;
        fs.files[files.meta].content = meta;
        fs.files[files.xml].content = std::string(companion);
        return fs;
    }
};

inline const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

// Stops the run at a broken promise; libFuzzer saves the input.
inline void Require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace fuzzscn
