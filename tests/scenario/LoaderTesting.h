#pragma once
// Shared by the scenario tests: a synthetic scenario loaded from a file held in memory.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace scenariotest {

// The folder the meta files of these tests are in (in memory only).
inline const std::filesystem::path kFolder = "/maps";

// Records as hex literals, one string of 20 bytes each.
inline std::vector<std::string> Records(std::initializer_list<const char*> hex) {
    std::vector<std::string> out;
    for (const char* h : hex) out.push_back(testsupport::Hex(h));
    return out;
}

// Loads raw meta bytes into state as kFolder/<stem>.scnr.meta, held in memory.
inline platform::FolderItem LoadBytes(scenario::ScenarioState& state, const std::string& bytes,
                                      const std::string& stem = "map") {
    const platform::FolderItem meta(kFolder / (stem + ".scnr.meta"));
    platform::MemoryFileSystem fs;
    fs.files[meta.Path()].content = bytes;
    scenario::LoadScenario(state, meta, fs);
    return meta;
}

// Loads the meta file built from spec, as LoadBytes does.
inline platform::FolderItem Load(scenario::ScenarioState& state, const testsupport::MetaSpec& spec,
                                 const std::string& stem = "map") {
    return LoadBytes(state, testsupport::BuildMeta(spec), stem);
}

}  // namespace scenariotest
