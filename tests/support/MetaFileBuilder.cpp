// Synthetic meta files and companion XMLs, and the scratch folders tests write them to.
#include "support/MetaFileBuilder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "scenario/MetaLayout.h"
#include "support/WorkedExample.h"

namespace testsupport {
namespace {

namespace L = scenario::layout;

// Writes bytes at a file offset, keeping only what lies inside the file, so that a spec can
// place a list or the syntax data partly or wholly outside it.
void Place(std::string& file, uint64_t at, const std::string& bytes) {
    // Also keeps replace from throwing, which it does for a start beyond the string's end.
    if (at >= file.size()) return;
    // Four bytes placed at 0x2FFE in a 0x3000-byte file are cut to two. Equal counts are removed
    // and inserted, so the file's length never changes.
    const std::size_t n = std::min<uint64_t>(bytes.size(), file.size() - at);
    file.replace(static_cast<std::size_t>(at), n, bytes, 0, n);
}

std::string HeaderRecord(const HeaderRecordSpec& h, bool script) {
    std::string rec(L::kHeaderRecordSize, '\0');
    // The name is cut at the record's size, so the record cannot grow. The number fields are
    // written afterwards and win over a name long enough to reach them.
    rec.replace(0, std::min<std::size_t>(h.name.size(), rec.size()), h.name, 0, rec.size());
    Put16(rec, L::kHeaderType, static_cast<uint16_t>(h.type));
    if (script) {
        Put16(rec, L::kScriptHeaderReturnType, static_cast<uint16_t>(h.second));
        Put16(rec, L::kScriptHeaderBeginIdentity, static_cast<uint16_t>(h.identity));
    } else {
        Put16(rec, L::kGlobalHeaderIdentity, static_cast<uint16_t>(h.identity));
    }
    return rec;
}

std::string List(const std::vector<HeaderRecordSpec>& records, bool script) {
    std::string list;
    for (const HeaderRecordSpec& h : records) list += HeaderRecord(h, script);
    return list;
}

}  // namespace

uint8_t PatternByte(uint32_t at) {
    // Never zero, so a text that runs into unwritten bytes is noticed; not periodic in 92 or 20.
    return static_cast<uint8_t>(1 + (at * 7 + at / 251) % 255);
}

// Fills the whole file with the pattern, then lays the regions over it. Regions may overlap, and
// the later write wins, so the order of the Place calls is part of the result.
std::string BuildMeta(const MetaSpec& spec) {
    std::string file(spec.fileSize, '\0');
    for (uint32_t i = 0; i < spec.fileSize; ++i) file[i] = static_cast<char>(PatternByte(i));

    // Unsigned, so that adding the bias wraps instead of overflowing, even for a negative magic.
    // Pointers stored in the file carry the bias while Place takes plain offsets: syntax data at
    // 0x600 is stored as 0x400600 by default.
    const auto magic = static_cast<uint32_t>(spec.magic);
    const auto count = [](const std::vector<HeaderRecordSpec>& v) { return static_cast<uint32_t>(v.size()); };
    const struct {
        uint32_t at;
        uint32_t value;
    } fields[] = {
        {L::kAnchorCount, static_cast<uint32_t>(spec.anchorCount)},
        {L::kAnchorPointer, L::kMainBlockSize + magic},
        {L::kSyntaxDataSize, static_cast<uint32_t>(spec.syntaxDataSize)},
        {L::kSyntaxDataPointer, spec.syntaxData + magic},
        {L::kScriptStringDataSize, static_cast<uint32_t>(spec.scriptTableSize)},
        {L::kScriptStringDataPointer, spec.scriptTable + magic},
        {L::kScriptsCount, count(spec.scripts)},
        {L::kScriptsPointer, spec.scriptsOffset + magic},
        {L::kGlobalsCount, count(spec.globals)},
        {L::kGlobalsPointer, spec.globalsOffset + magic},
    };
    for (const auto& f : fields) Place(file, f.at, Le32(f.value));

    // Syntax data head: the last slot index, then real node count, last identity and zero.
    Place(file, uint64_t{spec.syntaxData} + L::kHeadLastSlot, Le16(static_cast<uint16_t>(spec.lastSlot)));
    // The head's bytes before the last slot field keep the pattern, so code that reads them gets
    // non-zero values.
    Place(file, uint64_t{spec.syntaxData} + L::kHeadRealNodeCount,
          std::string(L::kSyntaxHeadSize - L::kHeadRealNodeCount, '\0'));
    // The record count is not tied to lastSlot, so a spec can make the head disagree with the
    // records that follow.
    std::string records;
    for (const std::string& r : spec.syntaxRecords) {
        // A record of another length would shift every record after it.
        if (r.size() != L::kSyntaxRecordSize) {
            throw std::invalid_argument("a syntax record must be 20 bytes, not " +
                                        std::to_string(r.size()));
        }
        records += r;
    }
    // With the default offsets, 227 records fit between 0x638 and the scripts list at 0x1800; a
    // longer run is partly overwritten by any scripts placed next.
    Place(file, uint64_t{spec.syntaxData} + L::kSyntaxHeadSize, records);

    Place(file, spec.scriptsOffset, List(spec.scripts, true));
    Place(file, spec.globalsOffset, List(spec.globals, false));

    // Script string data: the texts, then zeros up to the size field.
    std::string strings = spec.stringData;
    // Texts are only ever padded, never cut, so a spec can hold more text than its size field
    // declares. The test for a positive size keeps a negative one from turning into a huge length
    // in the cast.
    if (spec.scriptTableSize > 0 && strings.size() < static_cast<std::size_t>(spec.scriptTableSize)) {
        strings.resize(static_cast<std::size_t>(spec.scriptTableSize), '\0');
    }
    Place(file, spec.scriptTable, strings);
    // At offset 0 there is no byte before the table, and the subtraction would wrap. Written last,
    // this byte survives whatever region reaches it.
    if (spec.scriptTable > 0) {
        Place(file, spec.scriptTable - 1, std::string(1, static_cast<char>(spec.byteBeforeScriptTable)));
    }
    return file;
}

std::string Patched(const MetaSpec& spec, const std::function<void(std::string&)>& patch) {
    std::string bytes = BuildMeta(spec);
    patch(bytes);
    return bytes;
}

// Three records give a lastSlot of 2. The slot is 16 bits wide, so 32768 records is the most it
// can describe, and the default layout has room for far fewer.
MetaSpec SameText(int records, uint32_t textOffset) {
    MetaSpec spec;
    std::string record = Hex(kWorkedValueRecord);
    Put32(record, L::kRecTextOffset, textOffset);
    spec.syntaxRecords.assign(static_cast<std::size_t>(records), record);
    spec.lastSlot = static_cast<int16_t>(records - 1);
    return spec;
}

std::string BuildCompanionXml(const std::vector<CompanionEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scenario>\n";
    for (const CompanionEntry& e : entries) {
        xml += "  <" + e.kind + ">\n";
        if (e.kind == "Dependency") {
            xml += "    <Tagclass>bitm</Tagclass>\n";
            xml += "    <Location>" + e.location + "</Location>\n";
            xml += "    <Filename>dependency</Filename>\n";
        } else {
            xml += "    <Location>" + e.location + "</Location>\n";
            // An empty string leaves the element out altogether, while "0" writes it with that
            // value.
            if (!e.translation.empty()) xml += "    <Translation>" + e.translation + "</Translation>\n";
            if (!e.chunkCount.empty()) xml += "    <ChunkCount>" + e.chunkCount + "</ChunkCount>\n";
        }
        xml += "  </" + e.kind + ">\n";
    }
    xml += "</scenario>\n";
    return xml;
}

std::vector<CompanionEntry> DefaultCompanionEntries() {
    // The default insertion point is ScriptTable + 0x400 = 0x2400.
    return {
        {"Dependency", "0x100", "", ""},
        {"Reflexive", "0x2400", "0x1C00", "0"},
        {"Reflexive", "0x2800", "0x2A00", "3"},
        {"Dependency", "0x2C00", "", ""},
    };
}

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "scnr-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the test program.
    std::error_code ec;
    // Tests may leave read-only files behind; removal needs the folder writable only.
    std::filesystem::remove_all(path_, ec);
}

ScenarioFiles WriteScenario(const std::filesystem::path& folder, const MetaSpec& spec,
                            const std::string& companionXml, const std::string& stem) {
    ScenarioFiles files{folder / (stem + ".scnr.meta"), folder / (stem + ".scnr.xml")};
    // The folder must already exist, since opening a file for writing does not create one.
    WriteFile(files.meta, BuildMeta(spec));
    WriteFile(files.xml, companionXml);
    return files;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file throws instead of reading as an empty string.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Directory iteration has no specified order; the sorted set makes two listings comparable.
// Subfolders appear by name but are not entered.
std::set<std::string> Listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

}  // namespace testsupport
