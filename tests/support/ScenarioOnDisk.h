#pragma once
// A scenario on disk for the tests: written to a scratch folder and loaded, and a snapshot of
// both files, the folder's listing and the state, to check that a refusal changed nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace testsupport {

// A scenario of the builder's defaults (or the given spec and companion) written and loaded.
struct ScenarioOnDisk {
    TempDir dir;
    ScenarioFiles files;
    scenario::ScenarioState state;

    explicit ScenarioOnDisk(const MetaSpec& spec = {},
                            const std::string& xml = BuildCompanionXml(DefaultCompanionEntries())) {
        files = WriteScenario(dir.Path(), spec, xml);
        scenario::LoadScenario(state, platform::FolderItem(files.meta));
    }
};

// Both files (a companion that is gone as "<none>"), the folder's listing and the state.
struct Snapshot {
    explicit Snapshot(const ScenarioOnDisk& s)
        : meta(ReadFile(s.files.meta)), xml(Companion(s)), state(s.state), listing(Listing(s.dir.Path())) {}

    void ExpectUnchanged(const ScenarioOnDisk& s, const std::string& what) const {
        EXPECT_EQ(ReadFile(s.files.meta), meta) << what << ": the meta file changed";
        EXPECT_EQ(Companion(s), xml) << what << ": the companion XML changed";
        EXPECT_TRUE(s.state == state) << what << ": the state changed";
        EXPECT_EQ(Listing(s.dir.Path()), listing) << what << ": files were left behind";
    }

    std::string meta, xml;
    scenario::ScenarioState state;
    std::set<std::string> listing;

private:
    static std::string Companion(const ScenarioOnDisk& s) {
        return std::filesystem::is_regular_file(s.files.xml) ? ReadFile(s.files.xml) : "<none>";
    }
};

}  // namespace testsupport
