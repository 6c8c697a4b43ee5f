#pragma once
// What the fuzz targets and make_corpus share: the seed inputs, and one synthetic scenario made
// and loaded once per process. Every file lives in memory: no target touches the disk.
#include <cstdio>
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
        // References, CDATA, whitespace written as a reference, an attribute default from the
        // internal subset, and a declared entity (refused).
        "<!DOCTYPE s [<!ATTLIST ScriptValue ExpType CDATA \"9\">]>\r\n<s>&#32;<x NameAttr=\"a&amp;b\" "
        "TypeAttr=\"&#49;\" ReTypeAttr=\"4\"><ScriptCommand Command=\"sleep\" EngineId=\"2\" "
        "ValueType=\"0\"><ScriptValue ValueType=\"7\" Value=\"&#x33;0\"/></ScriptCommand>"
        "<![CDATA[]]>\xC2\xA0</x></s>",
        "<!DOCTYPE s [<!ENTITY e \"30\">]><s><x NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">"
        "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\"><ScriptValue "
        "ValueType=\"7\" ExpType=\"9\" Value=\"&e;\"/></ScriptCommand></x></s>",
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

// The text as UTF-16 with a byte order mark, each byte taken as one Latin-1 character.
inline std::string Utf16(std::string_view latin1, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : latin1) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// The builder's XML declaration saying UTF-16 instead of UTF-8.
inline std::string Utf16Declared(std::string text) {
    const std::string from = "encoding=\"utf-8\"";
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), "encoding=\"UTF-16\"");
    return text;
}

// Every LF as CRLF.
inline std::string Crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Companion XML seeds: encodings, line ends, layouts and the markup a field may hold, some
// accepted and some refused.
inline std::vector<std::string> CompanionSeeds() {
    using testsupport::CompanionEntry;
    std::string deep = "<scenario><Dependency><Location>0x2400</Location>";
    for (int i = 0; i < 1000; ++i) deep += "<d>";
    for (int i = 0; i < 1000; ++i) deep += "</d>";
    deep += "</Dependency></scenario>";
    const std::string plain = testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries());
    const std::string noCount = testsupport::BuildCompanionXml(
        {{"Dependency", "0x2C00", "", ""}, {"Reflexive", "0x4a0", "0x10", ""}});
    return {
        deep,
        plain,
        testsupport::BuildCompanionXml({}),
        testsupport::BuildCompanionXml({{"Reflexive", "0x4A0", "0x10", "3"},
                                        {"Reflexive", "0x04a0", "0x2400", "1"},
                                        {"Dependency", "0x2400", "", ""}}),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><scenario><Dependency><Location>0x2400"
        "</Location><Filename>caf\xE9</Filename></Dependency></scenario>",
        "<!DOCTYPE scenario [<!ENTITY e \"0x2400\">]><scenario><Reflexive><ChunkCount>2"
        "</ChunkCount><Translation>0x2500</Translation><Location>0x4a0</Location></Reflexive>"
        "<Dependency><Location>&e;</Location></Dependency></scenario><!-- after -->",
        Crlf(plain),
        Crlf(noCount),
        Utf16(Utf16Declared(noCount), false),
        Utf16(Crlf(Utf16Declared(plain)), true),
        Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<sc\xE9nario/>\n", false),
        "<?xml version=\"1.0\"?>\n<scenario/>\n<!-- after the root -->\n<?after pi?>\n",
        "\t<scenario  a='1'\t/>",
        // CDATA in fields: the whole number, around blanks, split from its prefix, empty.
        "<scenario>\n    <Reflexive>\n        <Location><![CDATA[0x2800]]></Location>\n"
        "        <Translation> <![CDATA[0x2A00]]> </Translation>\n"
        "        <ChunkCount><![CDATA[]]></ChunkCount>\n    </Reflexive>\n"
        "    <Reflexive>\n        <Location>0x<![CDATA[4a0]]></Location>\n"
        "        <Translation>0x<![CDATA[24]]>08</Translation>\n"
        "        <ChunkCount><![CDATA[ 7 ]]></ChunkCount>\n    </Reflexive>\n</scenario>\n",
        // Comments and processing instructions beside the numbers, inside and between entries.
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!-- head --><?pi head?>\n<scenario>\n"
        "  <!-- first -->\n  <Dependency><?pi in?>\n    <Location><!--c-->0x2400</Location>\n"
        "  </Dependency>\n  <Reflexive>\n    <Location> 0x4a0 <!--after--></Location>\n"
        "    <ChunkCount><!--n-->3</ChunkCount>\n    <Translation>0x2A00<?t?></Translation>\n"
        "    <Translation>0x3000</Translation>\n    <ChunkCount>9</ChunkCount>\n  </Reflexive>\n"
        "  <!-- last -->\n</scenario>\n<!-- tail -->\n",
        // Refused: a number on both sides of a comment; a Location without text; a move past
        // 32 bits; an empty Translation.
        "<scenario><Dependency><Location>0x1<!--c-->0x2</Location></Dependency></scenario>",
        "<scenario><Dependency><Location/></Dependency></scenario>",
        "<scenario><Dependency><Location>0xFFFFFFFF</Location></Dependency></scenario>",
        "<scenario><Reflexive><Location>0x4a0</Location><Translation>  </Translation>"
        "</Reflexive></scenario>",
        // An internal subset without entities, with an attribute default.
        "<!DOCTYPE scenario [<!ELEMENT scenario ANY><!ATTLIST Reflexive kind CDATA \"r\">]>\n"
        "<scenario>\n\t<Reflexive>\n\t\t<Location>0x2800</Location>\n\t</Reflexive>\n"
        "</scenario>",
        // References in the numbers and around them.
        "<scenario>\r\n <Dependency>\r\n  <Location>&#x30;x2400</Location>\r\n"
        "  <Filename>a&amp;b&#13;&lt;&#32;</Filename>\r\n </Dependency>\r\n <Reflexive>"
        "<Location>&#49;184</Location><Translation>&#48;&#x78;2A00&#10;</Translation>"
        "</Reflexive>\r\n</scenario>",
        "<scenario>just text</scenario>",
        "<scenario><Reflexive><Location>0x4a0</Location></Reflexive></scenario>",
        "  <scenario>\n\t<Reflexive>\n\t<Location>1184</Location>junk</Reflexive>\n  </scenario>",
        "<scenario><group><Reflexive><Location>0x4a0</Location></Reflexive></group>"
        "<Dependency><Location>0x2400</Location><Translation>0x2400</Translation><Translation/>"
        "<Translation>0x2800</Translation><ChunkCount/></Dependency>"
        "</scenario>",
        // A decimal number followed by a hexadecimal letter: the moved number must not take
        // the letter in as a digit (it once became 0x2468a).
        "<scenario><Dependency><Location>9216a</Location></Dependency></scenario>",
        "<scenario>\r<Reflexive>\r<Location>0x4A0</Location>\r<ChunkCount/>\r</Reflexive>\r"
        "</scenario>\r",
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

// A scenario of the builder's defaults, loaded into a state from files held in memory.
struct Fixture {
    testsupport::ScenarioFiles files{"/fuzz/map.scnr.meta", "/fuzz/map.scnr.xml"};
    std::string meta, xml;
    scenario::ScenarioState loaded;
    std::filesystem::path scratch = "/fuzz/scratch.scnr.meta";  // for a meta file a target makes

    Fixture() {
        meta = testsupport::BuildMeta(testsupport::MetaSpec{});
        xml = testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries());
        platform::MemoryFileSystem fs = Files(xml);
        scenario::LoadScenario(loaded, platform::FolderItem(files.meta), fs);
    }

    // The two files in memory, as the loaded state names them.
    platform::MemoryFileSystem Files(std::string_view companion) const {
        platform::MemoryFileSystem fs;
        fs.files[files.meta].content = meta;
        fs.files[files.xml].content = std::string(companion);
        return fs;
    }
};

// Loads `bytes` into the state as the meta file `path`, held in memory.
inline void LoadBytes(scenario::ScenarioState& state, const std::filesystem::path& path, std::string_view bytes) {
    platform::MemoryFileSystem fs;
    fs.files[path].content = std::string(bytes);
    scenario::LoadScenario(state, platform::FolderItem(path), fs);
}

inline const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

// Stops the run at a broken promise; libFuzzer saves the input.
inline void Require(bool holds) {
    if (!holds) std::abort();
}

// The same, saying which promise broke.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzzscn
