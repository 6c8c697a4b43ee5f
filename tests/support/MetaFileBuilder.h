#pragma once
// Synthetic scenario meta files and companion XMLs for tests, benchmarks and fuzz corpora.
// The defaults make a scenario that Build accepts: anchor count 1, syntax data at 0x600 with a
// size field of 0x1000, script string data at 0x2000 of size 0x400, a file 0x3000 bytes long
// whose tail is a recognisable pattern, and a fixed byte just before ScriptTable.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/Bytes.h"

namespace testsupport {

struct HeaderRecordSpec {
    std::string name;
    int16_t type = 0;
    int16_t second = 0;   // script: return type; global: unused
    int16_t identity = 0; // script: +0x26; global: +0x2A
};

struct MetaSpec {
    int32_t anchorCount = 1;
    int32_t magic = 0x00400000;          // pointer bias: anchor pointer = 0x5B0 + magic
    uint32_t syntaxData = 0x600;         // D, file offset of the syntax data
    int32_t syntaxDataSize = 0x1000;     // field at 0x474
    int16_t lastSlot = 0;                // head +0x2E
    std::vector<std::string> syntaxRecords;  // raw 20-byte records from D + 0x38
    uint32_t scriptTable = 0x2000;
    int32_t scriptTableSize = 0x400;     // field at 0x488
    std::string stringData;              // bytes at ScriptTable (texts), zero-padded
    uint8_t byteBeforeScriptTable = 0xA5;
    std::vector<HeaderRecordSpec> scripts;
    uint32_t scriptsOffset = 0x1800;     // file offset of the scripts list
    std::vector<HeaderRecordSpec> globals;
    uint32_t globalsOffset = 0x1C00;
    uint32_t fileSize = 0x3000;          // the tail after ScriptTable + size is a pattern
};

// The meta file's bytes.
std::string BuildMeta(const MetaSpec& spec);
// The meta file's bytes, then changed by `patch`: for fields a spec does not set.
std::string Patched(const MetaSpec& spec, const std::function<void(std::string&)>& patch);
// A spec whose `records` syntax records are all the worked example's value node, each naming
// the text at `textOffset` from the script string data.
MetaSpec SameText(int records, uint32_t textOffset);
// The byte pattern the builder puts at file offset `at` where nothing else is written (never 0).
// Regions of a spec that lie partly or wholly outside fileSize are cut at the end of the file.
uint8_t PatternByte(uint32_t at);

struct CompanionEntry {
    std::string kind;  // "Dependency" or "Reflexive"
    std::string location;
    std::string translation;  // Reflexive only
    std::string chunkCount;   // Reflexive only
};
// A companion XML with the given entries under a root element.
std::string BuildCompanionXml(const std::vector<CompanionEntry>& entries);
// Default entries: below, at and after the insertion point of the default MetaSpec.
std::vector<CompanionEntry> DefaultCompanionEntries();

// A scratch folder removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ScenarioFiles {
    std::filesystem::path meta;  // <folder>/<stem>.scnr.meta
    std::filesystem::path xml;   // <folder>/<stem>.scnr.xml
};
ScenarioFiles WriteScenario(const std::filesystem::path& folder, const MetaSpec& spec,
                            const std::string& companionXml, const std::string& stem = "map");

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The names of the entries in a folder.
std::set<std::string> Listing(const std::filesystem::path& folder);

}  // namespace testsupport
