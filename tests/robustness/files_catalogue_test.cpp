// Files Build may not or cannot write: a meta file or companion XML without a write bit, a folder
// that cannot take a temporary file, a write that fails at any step or halfway, and files reached
// through symbolic links. A refusal leaves both files byte-identical, the folder without
// leftovers and the state unchanged, so the same Build succeeds once the fault is gone.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "compiler/Build.h"
#include "platform/Errors.h"
#include "platform/FileReplace.h"

namespace {

namespace fs = std::filesystem;
using platform::FaultyFileSystem;

// Writes the first half of the k-th write, then fails as a full disk would. Build writes its two
// files from two threads: the count is shared.
class HalfWrite : public FaultyFileSystem {
public:
    explicit HalfWrite(int k) : FaultyFileSystem(platform::RealFileSystem()), k_(k) {}
    void WriteFile(const fs::path& file, const platform::FileContent& content) override {
        if (++n_ == k_) {
            // Half of what was to be written: its first part cut in two, no tail.
            platform::FileContent half;
            if (!content.parts.empty()) {
                half.parts.push_back(content.parts.front().substr(0, content.parts.front().size() / 2));
            }
            FaultyFileSystem::WriteFile(file, half);
            throw platform::IoError("cannot write to \"" + file.string() + "\": no space left on device");
        }
        FaultyFileSystem::WriteFile(file, content);
    }

private:
    int k_;
    std::atomic<int> n_{0};
};

// How often a successful Build calls each operation.
FaultyFileSystem Probe() {
    catalogue::Scenario s;
    FaultyFileSystem counted(platform::RealFileSystem());
    compiler::Build(s.state, catalogue::kWorkedInput, counted);
    return counted;
}

struct Case {
    std::string name;
    std::function<std::unique_ptr<platform::FileSystemSeam>()> seam;
    std::vector<std::string> says;
    std::function<void(const catalogue::Scenario&)> fault = nullptr;  // on disk, before Build
    std::function<void(const catalogue::Scenario&)> mend = nullptr;   // undoes the fault
};

std::unique_ptr<platform::FileSystemSeam> Failing(int FaultyFileSystem::*step, int k) {
    auto seam = std::make_unique<FaultyFileSystem>(platform::RealFileSystem());
    (*seam).*step = k;
    return seam;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const auto mode = [](bool meta, fs::perms perms) {
        return [=](const catalogue::Scenario& s) { fs::permissions(meta ? s.files.meta : s.files.xml, perms); };
    };
    const auto real = [] { return std::unique_ptr<platform::FileSystemSeam>(); };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const bool meta : {true, false}) {
        const std::string name = meta ? "map.scnr.meta" : "map.scnr.xml";
        for (const auto& [label, perms] : {std::pair{"0444", readOnly}, std::pair{"0400", fs::perms::owner_read}}) {
            cases.push_back({name + " of mode " + label, real, {name, "read-only"},
                             mode(meta, perms), mode(meta, rw)});
        }
    }

    const FaultyFileSystem probe = Probe();
    const struct {
        const char* what;
        int FaultyFileSystem::*step;
        int calls;
        std::vector<std::string> says;
    } steps[] = {
        {"temporary file", &FaultyFileSystem::failCreateTemporary, 2, {"cannot be replaced safely: cannot create a temporary file", "injected failure"}},
        {"write", &FaultyFileSystem::failWrite, probe.writeCalls, {"cannot write to", "injected failure"}},
        {"flush", &FaultyFileSystem::failFlush, probe.flushCalls, {"cannot flush to disk", "injected failure"}},
        {"rename", &FaultyFileSystem::failRename, 2, {"cannot rename", "injected failure"}},
        {"folder flush", &FaultyFileSystem::failFlushFolder, 1, {"cannot flush the folder", "injected failure"}},
    };
    for (const auto& st : steps) {
        for (int k = 1; k <= st.calls; ++k) {
            cases.push_back({std::string("failing ") + st.what + " " + std::to_string(k),
                             [step = st.step, k] { return Failing(step, k); }, st.says});
        }
    }
    for (int k = 1; k <= probe.writeCalls; ++k) {
        cases.push_back({"write " + std::to_string(k) + " cut halfway",
                         [k] { return std::unique_ptr<platform::FileSystemSeam>(new HalfWrite(k)); },
                         {"cannot write to", "no space left on device"}});
    }
    return cases;
}

TEST(FilesCatalogue, AFileThatCannotBeWrittenLeavesEverythingAsItWas) {
    ASSERT_GE(Probe().writeCalls, 2);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        catalogue::Scenario s;
        if (c.fault) c.fault(s);
        const catalogue::Snapshot before(s);
        const std::unique_ptr<platform::FileSystemSeam> seam = c.seam();
        try {
            compiler::Build(s.state, catalogue::kWorkedInput, seam ? *seam : platform::RealFileSystem());
            ADD_FAILURE() << "built";
        } catch (const platform::Error& e) {
            for (const std::string& part : c.says) EXPECT_TRUE(catalogue::Says(e.what(), {part}));
            // Everything is as it was, so the action's own sentence on what was kept holds.
            EXPECT_EQ(e.Kept(), "") << e.what();
        }
        before.ExpectUnchanged(s, c.name);
        if (c.mend) c.mend(s);
        // The refused Build did not count: the same Build now succeeds.
        EXPECT_EQ(compiler::Build(s.state, catalogue::kWorkedInput), "done!");
        EXPECT_EQ(testsupport::ReadFile(s.files.meta).size(), before.meta.size() + 0x68);
    }
}

// When hard links fail, a copy keeps the original reachable; Build still succeeds and leaves
// nothing behind.
TEST(FilesCatalogue, AFolderWithoutHardLinksStillBuilds) {
    for (const int k : {1, 2}) {
        catalogue::Scenario s;
        const auto listing = catalogue::Listing(s.dir.Path());
        FaultyFileSystem seam(platform::RealFileSystem());
        seam.failLink = k;
        EXPECT_EQ(compiler::Build(s.state, catalogue::kWorkedInput, seam), "done!");
        EXPECT_EQ(testsupport::ReadFile(s.files.meta).size(), 0x3068u);
        EXPECT_EQ(catalogue::Listing(s.dir.Path()), listing);
    }
}

// A folder refusing temporary files, in memory: the message names the folder.
TEST(FilesCatalogue, AFolderThatCannotTakeATemporaryFileIsNamed) {
    catalogue::Scenario s;
    const fs::path refusing = s.files.meta.parent_path();
    platform::MemoryFileSystem memory;
    memory.files[s.files.meta].content = testsupport::ReadFile(s.files.meta);
    memory.files[s.files.xml].content = testsupport::ReadFile(s.files.xml);
    memory.foldersRefusingTemporaries.insert(refusing);
    const auto files = memory.files;
    const scenario::ScenarioState state = s.state;
    try {
        compiler::Build(s.state, catalogue::kWorkedInput, memory);
        ADD_FAILURE() << "built";
    } catch (const platform::RefusedError& e) {
        EXPECT_TRUE(catalogue::Says(e.what(), {"cannot be replaced safely: cannot create a temporary "
                                                "file in the folder \"" + refusing.string() + "\""}));
    }
    EXPECT_EQ(memory.files.size(), 2u);
    EXPECT_EQ(memory.files.at(s.files.meta).content, files.at(s.files.meta).content);
    EXPECT_EQ(memory.files.at(s.files.xml).content, files.at(s.files.xml).content);
    EXPECT_TRUE(s.state == state);
}

// A meta file reached through a symbolic link: the link stays, the target is rewritten, the
// temporary file goes in the target's folder and nothing is left in either folder.
TEST(FilesCatalogue, AMetaFileThroughASymbolicLinkIsBuiltInItsTarget) {
    catalogue::Scenario real;  // the target folder
    testsupport::TempDir linkDir;
    const fs::path link = linkDir.Path() / "map.scnr.meta";
    fs::create_symlink(real.files.meta, link);
    fs::copy_file(real.files.xml, linkDir.Path() / "map.scnr.xml");
    scenario::ScenarioState state;
    scenario::LoadScenario(state, platform::FolderItem(link));
    const auto targetListing = catalogue::Listing(real.dir.Path());
    const auto linkListing = catalogue::Listing(linkDir.Path());

    ASSERT_EQ(compiler::Build(state, catalogue::kWorkedInput), "done!");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real.files.meta);
    EXPECT_EQ(testsupport::ReadFile(real.files.meta).size(), 0x3068u);
    EXPECT_NE(testsupport::ReadFile(linkDir.Path() / "map.scnr.xml"), testsupport::ReadFile(real.files.xml));
    EXPECT_EQ(catalogue::Listing(real.dir.Path()), targetListing);
    EXPECT_EQ(catalogue::Listing(linkDir.Path()), linkListing);
}

// A link to a read-only target is refused as the target would be, naming the target.
TEST(FilesCatalogue, ASymbolicLinkToAReadOnlyMetaFileIsRefused) {
    catalogue::Scenario real;
    fs::permissions(real.files.meta, fs::perms::owner_read);
    const fs::path link = real.dir.Path() / "linked.scnr.meta";
    fs::create_symlink(real.files.meta, link);
    fs::copy_file(real.files.xml, real.dir.Path() / "linked.scnr.xml");
    scenario::ScenarioState state;
    scenario::LoadScenario(state, platform::FolderItem(link));
    const scenario::ScenarioState untouched = state;
    const std::string meta = testsupport::ReadFile(real.files.meta);
    try {
        compiler::Build(state, catalogue::kWorkedInput);
        ADD_FAILURE() << "built";
    } catch (const platform::RefusedError& e) {
        EXPECT_TRUE(catalogue::Says(e.what(), {real.files.meta.string(), "read-only"}));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::ReadFile(real.files.meta), meta);
    EXPECT_TRUE(state == untouched);
}

}  // namespace

namespace {

// The companion XML through a symbolic link: a dangling link fails as a missing file and is
// left as it was; a link to a real file is followed and kept.
TEST(FilesCatalogue, ACompanionXmlThroughASymbolicLink) {
    {
        catalogue::Scenario s;
        fs::remove(s.files.xml);
        fs::create_symlink(s.dir.Path() / "nowhere.xml", s.files.xml);
        const std::string meta = testsupport::ReadFile(s.files.meta);
        const scenario::ScenarioState state = s.state;
        try {
            compiler::Build(s.state, catalogue::kWorkedInput);
            ADD_FAILURE() << "built";
        } catch (const platform::IoError& e) {
            EXPECT_TRUE(catalogue::Says(e.what(), {"cannot open", "map.scnr.xml", "no such file"}));
        }
        EXPECT_TRUE(fs::is_symlink(s.files.xml));
        EXPECT_FALSE(fs::exists(s.dir.Path() / "nowhere.xml"));
        EXPECT_EQ(testsupport::ReadFile(s.files.meta), meta);
        EXPECT_TRUE(s.state == state);
    }
    {
        catalogue::Scenario s;
        const fs::path target = s.dir.Path() / "real.xml";
        fs::rename(s.files.xml, target);
        fs::create_symlink(target, s.files.xml);
        const std::string before = testsupport::ReadFile(target);
        ASSERT_EQ(compiler::Build(s.state, catalogue::kWorkedInput), "done!");
        EXPECT_TRUE(fs::is_symlink(s.files.xml));
        EXPECT_NE(testsupport::ReadFile(target), before);
        EXPECT_NE(testsupport::ReadFile(target).find("<Location>0x4a0</Location>"), std::string::npos);
    }
}

}  // namespace
