#pragma once
// Shared by the scenario tests: a synthetic scenario written to a scratch folder and loaded.
#include <string>
#include <vector>

#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace scenariotest {

// Records as hex literals, one string of 20 bytes each.
inline std::vector<std::string> Records(std::initializer_list<const char*> hex) {
    std::vector<std::string> out;
    for (const char* h : hex) out.push_back(testsupport::Hex(h));
    return out;
}

// Writes <stem>.scnr.meta built from spec into dir and loads it into state.
inline platform::FolderItem Load(scenario::ScenarioState& state, const testsupport::TempDir& dir,
                                 const testsupport::MetaSpec& spec, const std::string& stem = "map") {
    const testsupport::ScenarioFiles files = testsupport::WriteScenario(
        dir.Path(), spec, testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries()), stem);
    platform::FolderItem meta(files.meta);
    scenario::LoadScenario(state, meta);
    return meta;
}

// Writes raw meta bytes as <stem>.scnr.meta and loads them.
inline platform::FolderItem LoadBytes(scenario::ScenarioState& state, const testsupport::TempDir& dir,
                                      const std::string& bytes, const std::string& stem = "map") {
    const auto path = dir.Path() / (stem + ".scnr.meta");
    testsupport::WriteFile(path, bytes);
    platform::FolderItem meta(path);
    scenario::LoadScenario(state, meta);
    return meta;
}

}  // namespace scenariotest
