// The file-system seams and the all-or-nothing replacement of files, on disk and in memory.
#include "platform/FileReplace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Scratch.h"
#include "platform/Errors.h"
#include "support/ReplaceFiles.h"

using namespace platform;
using platform_test::Listing;
using platform_test::Scratch;
using platform_test::Slurp;
using testsupport::ReplaceFiles;
using testsupport::Replacement;
namespace fs = std::filesystem;

namespace {

// The mask drops the file type bits and keeps the permission, set-id and sticky bits. stat follows
// a symbolic link, so a link would give its target's mode.
unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two files in one folder, their new contents, and what they held before.
struct Pair {
    Scratch scratch;
    fs::path meta, xml;
    // The old meta content has a zero byte and a 0xFF, so the length 9 is given explicitly. An
    // original restored as zero-terminated text would be cut after "META".
    std::string oldMeta = std::string("META\0old\xFF", 9), oldXml = "<r>old</r>\n";
    std::string newMeta, newXml = "<r>new</r>\n";

    explicit Pair(std::size_t metaSize = 64) {
        newMeta.resize(metaSize);
        // The cast keeps the low eight bits. As 7 is odd, the values repeat only after 256 bytes,
        // and the default 64 bytes all differ.
        for (std::size_t i = 0; i < metaSize; ++i) newMeta[i] = static_cast<char>(i * 7 + 1);
        meta = scratch.Put("map.scnr.meta", oldMeta);
        xml = scratch.Put("map.scnr.xml", oldXml);
        // The two modes differ from each other, so a replacement that mixed them up, or gave both
        // files a default mode, would show.
        fs::permissions(meta, static_cast<fs::perms>(0640));
        fs::permissions(xml, static_cast<fs::perms>(0604));
    }
    // The order matters to the tests that fail a numbered step: meta is replaced first, so the
    // second rename is the one of xml.
    std::vector<Replacement> Files() const { return {{meta, newMeta}, {xml, newXml}}; }
    // The listing is part of the check: a temporary file or a kept original left in the folder
    // fails it even if both contents are right.
    void ExpectUnchanged() const {
        EXPECT_EQ(Slurp(meta), oldMeta);
        EXPECT_EQ(Slurp(xml), oldXml);
        EXPECT_EQ(ModeOf(meta), 0640u);
        EXPECT_EQ(ModeOf(xml), 0604u);
        EXPECT_EQ(Listing(scratch.Path()), (std::set<std::string>{"map.scnr.meta", "map.scnr.xml"}));
    }
};

TEST(ReplaceFiles, ReplacesBothKeepingModesAndLeavingNothingBehind) {
    Pair p;
    ReplaceFiles(p.Files());
    EXPECT_EQ(Slurp(p.meta), p.newMeta);
    EXPECT_EQ(Slurp(p.xml), p.newXml);
    EXPECT_EQ(ModeOf(p.meta), 0640u);
    EXPECT_EQ(ModeOf(p.xml), 0604u);
    EXPECT_EQ(Listing(p.scratch.Path()), (std::set<std::string>{"map.scnr.meta", "map.scnr.xml"}));
}

// A new file from many runs of bytes (more than one call of the system can take) and the rest of
// an existing file, large enough to take several copies; in memory the same.
TEST(FileSystemSeam, WritesRunsOfBytesAndTheTailOfAnotherFile) {
    Scratch scratch;
    std::string source(3u << 20, '\0');
    // The second term shifts the pattern after every 4099 bytes. Without it the content would
    // repeat every 256 bytes, and a block copied from a wrong offset could look right.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 13 + i / 4099);
    const fs::path from = scratch.Put("from.bin", source);
    std::vector<std::string> runs;
    // Leaving out the comma on every seventh run varies the lengths, so the runs do not line up
    // with a fixed step.
    for (int i = 0; i < 2500; ++i) runs.push_back(std::to_string(i) + (i % 7 == 0 ? "" : ","));
    runs[1000] = std::string(700 * 1024, 'L');  // a large run between small ones keeps its place
    FileContent content;
    std::string expected;
    for (const std::string& run : runs) {
        content.parts.push_back(run);
        expected += run;
    }
    content.tailOf = from;
    // The tail starts 57 bytes after a multiple of 4096 (3 * 4096 = 12288), so the copy cannot
    // count on starting at a page boundary.
    content.tailFrom = 12345;
    expected += source.substr(12345);

    const fs::path to = scratch.Put("to.bin", "");
    RealFileSystem().WriteFile(to, content);
    EXPECT_EQ(Slurp(to), expected);

    // From a file system of another kind, which the kernel cannot copy from: through memory.
    if (fs::is_directory("/dev/shm") && fs::space("/dev/shm").available > (16u << 20)) {
        // The process id keeps test runs at the same time apart. The step is left out where the
        // folder is missing or has no more than 16 MiB free; the source takes 3 MiB.
        const fs::path shm = fs::path("/dev/shm") / ("scnr-tail-" + std::to_string(::getpid()));
        std::ofstream(shm, std::ios::binary) << source;
        FileContent across = content;
        across.tailOf = shm;
        // The target already holds the full result of the first write, so it has to be
        // overwritten, not appended to.
        RealFileSystem().WriteFile(to, across);
        fs::remove(shm);
        EXPECT_EQ(Slurp(to), expected);
    }

    MemoryFileSystem mem;
    mem.files[from] = {source, 0644};
    mem.files[to] = {"old", 0644};
    mem.WriteFile(to, content);
    EXPECT_EQ(mem.files.at(to).content, expected);

    // A tail that would start past the end of its file is refused, not written short.
    content.tailFrom = source.size() + 1;
    EXPECT_THROW(RealFileSystem().WriteFile(to, content), IoError);
    EXPECT_THROW(mem.WriteFile(to, content), IoError);
}

TEST(FileSystemSeam, ReadsARangeAndTheSize) {
    Scratch scratch;
    const fs::path file = scratch.Put("f.bin", "0123456789");
    MemoryFileSystem mem;
    mem.files[file] = {"0123456789", 0644};
    // The same expectations run over the disk and the memory version. The cast gives both list
    // entries one pointer type, which the braced list needs.
    for (FileSystemSeam* seam : {&RealFileSystem(), static_cast<FileSystemSeam*>(&mem)}) {
        EXPECT_EQ(seam->Size(file), 10u);
        EXPECT_EQ(seam->Read(file, 2, 3), "234");
        EXPECT_EQ(seam->Read(file, 8, 5), "89");  // short at the end
        // A read that starts past the end gives an empty text, unlike a tail in WriteFile that
        // starts past the end, which raises.
        EXPECT_EQ(seam->Read(file, 11, 5), "");
        EXPECT_EQ(seam->ReadAll(file), "0123456789");
        EXPECT_THROW(seam->Size(scratch.Path() / "missing"), IoError);
    }
}

// Renaming a new file onto the link's own path would turn the link into a plain file and leave the
// target old. The link is relative to its own folder, so it must be resolved from there, and both
// folders are listed to show that no helper file stays in either.
TEST(ReplaceFiles, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    Scratch scratch;
    fs::create_directories(scratch.Path() / "real");
    fs::create_directories(scratch.Path() / "links");
    const fs::path target = scratch.Put("real/map.scnr.xml", "<old/>");
    fs::permissions(target, static_cast<fs::perms>(0660));
    const fs::path link = scratch.Path() / "links" / "map.scnr.xml";
    fs::create_symlink("../real/map.scnr.xml", link);
    ReplaceFiles({{link, "<new/>"}});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../real/map.scnr.xml");
    EXPECT_EQ(Slurp(target), "<new/>");
    EXPECT_EQ(ModeOf(target), 0660u);
    EXPECT_EQ(Listing(scratch.Path() / "real"), std::set<std::string>{"map.scnr.xml"});
    EXPECT_EQ(Listing(scratch.Path() / "links"), std::set<std::string>{"map.scnr.xml"});
}

// A rename needs write permission on the folder, not on the file it replaces, so the system itself
// would let this pass. The refusal must come from looking at the file. With the second file
// locked, the first must stay unchanged too.
TEST(ReplaceFiles, FileWithoutWriteBitIsRefusedAndNothingChanges) {
    for (int which = 0; which < 2; ++which) {
        Pair p;
        const fs::path locked = which == 0 ? p.meta : p.xml;
        const unsigned mode = which == 0 ? 0640u : 0604u;
        fs::permissions(locked, static_cast<fs::perms>(0444));
        try {
            ReplaceFiles(p.Files());
            ADD_FAILURE() << "not refused";
        } catch (const RefusedError& e) {
            EXPECT_TRUE(Has(e.what(), locked.string())) << e.what();
        }
        // The old mode comes back first because ExpectUnchanged() compares the modes as well.
        fs::permissions(locked, static_cast<fs::perms>(mode));
        p.ExpectUnchanged();
    }
}

// The "." makes the second path differ as text while it names the same file, so comparing the
// paths as written would not find the duplicate.
TEST(ReplaceFiles, SameFileTwiceIsRefused) {
    Pair p;
    EXPECT_THROW(ReplaceFiles({{p.meta, "a"}, {p.scratch.Path() / "." / "map.scnr.meta", "b"}}),
                 RefusedError);
    p.ExpectUnchanged();
}

// Counts the calls of a successful run, so every failing step can be tried.
FaultyFileSystem CountCalls(std::size_t metaSize) {
    Pair p(metaSize);
    // No fail field is set, so the calls go through and are only counted. The returned copy
    // carries the counts that bound the loops below.
    FaultyFileSystem counter(RealFileSystem());
    ReplaceFiles(p.Files(), counter);
    return counter;
}

// The meta file is 2.5 MiB here, to show that a large content still goes out in one write call.
// Were it split, the ASSERT would stop the test, as the number of steps to fail would have
// changed.
TEST(ReplaceFiles, FailedWriteAtEachStepLeavesBothFilesAsTheyWere) {
    const std::size_t metaSize = (std::size_t{5} << 20) / 2;
    const int writes = CountCalls(metaSize).writeCalls;
    ASSERT_EQ(writes, 2);  // each temporary file in one piece
    for (int k = 1; k <= writes; ++k) {
        Pair p(metaSize);
        FaultyFileSystem faulty(RealFileSystem());
        faulty.failWrite = k;
        EXPECT_THROW(ReplaceFiles(p.Files(), faulty), IoError) << "write " << k;
        p.ExpectUnchanged();
    }
}

// With k = 1 nothing has been replaced yet. With k = 2 the meta file already has its new content
// and must be put back. Putting back uses Rename() too, so only the call with number k may fail,
// not the later ones.
TEST(ReplaceFiles, FailedRenameAtEachStepPutsTheOriginalsBack) {
    const int renames = CountCalls(64).renameCalls;
    ASSERT_EQ(renames, 2);
    for (int k = 1; k <= renames; ++k) {
        Pair p;
        const auto linksBefore = fs::hard_link_count(p.meta);
        FaultyFileSystem faulty(RealFileSystem());
        faulty.failRename = k;
        try {
            ReplaceFiles(p.Files(), faulty);
            ADD_FAILURE() << "rename " << k << " did not fail";
        } catch (const IoError& e) {
            EXPECT_TRUE(Has(e.what(), "injected failure")) << e.what();
            // Every original is back: the caller's own sentence on what was kept holds.
            EXPECT_EQ(e.Kept(), "") << e.what();
        }
        p.ExpectUnchanged();
        // A hard link to the original left in any folder would raise this count, even where the
        // listing of the scratch folder cannot show it.
        EXPECT_EQ(fs::hard_link_count(p.meta), linksBefore);
    }
}

// A step to make fail, given as a pointer to the field of FaultyFileSystem that holds the number
// of the failing call, so one test body serves different steps. The count says how many calls are
// tried in turn, starting from 1.
struct OtherFault {
    const char* name;
    int FaultyFileSystem::*step;
    int count;
};

// A class of its own, since TEST_P needs a fixture with a parameter and the ReplaceFiles suite is
// made of plain TESTs.
class ReplaceFilesOtherFaults : public ::testing::TestWithParam<OtherFault> {};

TEST_P(ReplaceFilesOtherFaults, LeaveBothFilesAsTheyWere) {
    const OtherFault& f = GetParam();
    for (int k = 1; k <= f.count; ++k) {
        Pair p;
        FaultyFileSystem faulty(RealFileSystem());
        // Member access binds first, so this reads as faulty.*(f.step) = k.
        faulty.*f.step = k;
        EXPECT_THROW(ReplaceFiles(p.Files(), faulty), Error) << f.name << " " << k;
        p.ExpectUnchanged();
    }
}

// Flushing is tried twice, once for each new file, but the folder only once, as both files lie in
// the same one. The lambda's names become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceFilesOtherFaults,
    ::testing::Values(OtherFault{"flush", &FaultyFileSystem::failFlush, 2},
                      OtherFault{"flushFolder", &FaultyFileSystem::failFlushFolder, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries the failing link call on either file together with no failing rename (0), the first or the
// second, six cases in all. A copy is a new file and, unlike a link, does not share the original's
// mode, so the checks on 0640 and 0604 matter both after success and after putting back.
TEST(ReplaceFiles, WithoutHardLinksTheOriginalsAreKeptAsCopies) {
    for (int link = 1; link <= 2; ++link) {
        for (int rename = 0; rename <= 2; ++rename) {
            Pair p;
            FaultyFileSystem faulty(RealFileSystem());
            faulty.failLink = link;
            faulty.failRename = rename;
            if (rename == 0) {
                ReplaceFiles(p.Files(), faulty);
                EXPECT_EQ(Slurp(p.meta), p.newMeta);
                EXPECT_EQ(Slurp(p.xml), p.newXml);
                EXPECT_EQ(ModeOf(p.meta), 0640u);
                EXPECT_EQ(ModeOf(p.xml), 0604u);
                EXPECT_EQ(Listing(p.scratch.Path()),
                          (std::set<std::string>{"map.scnr.meta", "map.scnr.xml"}));
            } else {
                EXPECT_THROW(ReplaceFiles(p.Files(), faulty), IoError);
                p.ExpectUnchanged();
            }
        }
    }
}

// When an original cannot be put back either, the error says so and where the original is kept,
// and that file holds the original.
TEST(ReplaceFiles, AnOriginalThatCannotBePutBackIsNamedWhereItIsKept) {
    // Lets the replacing renames through to the base class, which still counts them and fails the
    // chosen one, but refuses to move a file with ".orig-" in its name. Such a file is a kept
    // original on its way back, so this breaks just the restoring.
    struct NoRestore final : FaultyFileSystem {
        using FaultyFileSystem::FaultyFileSystem;
        void Rename(const fs::path& from, const fs::path& to) override {
            if (Has(from.filename().string(), ".orig-")) {
                throw IoError("cannot rename \"" + from.string() + "\": injected failure");
            }
            FaultyFileSystem::Rename(from, to);
        }
    };
    Pair p;
    NoRestore seam(RealFileSystem());
    seam.failRename = 2;  // the companion's: the meta file is replaced already
    try {
        ReplaceFiles(p.Files(), seam);
        FAIL() << "no failure";
    } catch (const IoError& e) {
        // The message must hold both failures in order: first the rename that started it, then the
        // one that stopped the restoring.
        const std::string what = e.what();
        EXPECT_TRUE(Has(what, "to \"" + p.xml.string() + "\": injected failure, and putting the "
                              "originals back failed as well: cannot rename \""))
            << what;
        const std::string prefix = "Not every file could be put back: the original of \"" +
                                   p.meta.string() + "\" is kept as \"";
        // These ASSERTs come before the path is cut out, since the cut relies on this exact form
        // of the sentence.
        ASSERT_EQ(e.Kept().substr(0, prefix.size()), prefix) << e.Kept();
        ASSERT_EQ(e.Kept().back(), '.');
        // The prefix ends with the opening quote, so what follows it is the path, a closing quote
        // and a full stop. Taking off 2 leaves the path: from /t/x". remains /t/x.
        const fs::path kept = e.Kept().substr(prefix.size(), e.Kept().size() - prefix.size() - 2);
        EXPECT_EQ(Slurp(kept), p.oldMeta);
        // The rename onto xml was the one that failed, so xml was never replaced and needs no
        // restoring.
        EXPECT_EQ(Slurp(p.xml), p.oldXml);
    }
}

// This is a refusal that names the folder, not an IoError. With k = 2 the first temporary file
// already exists and has to be removed again, which the listing in ExpectUnchanged() checks.
TEST(ReplaceFiles, FolderThatCannotTakeATemporaryFileIsRefusedByName) {
    for (int k = 1; k <= 2; ++k) {
        Pair p;
        FaultyFileSystem faulty(RealFileSystem());
        faulty.failCreateTemporary = k;
        try {
            ReplaceFiles(p.Files(), faulty);
            ADD_FAILURE() << "not refused";
        } catch (const RefusedError& e) {
            EXPECT_TRUE(Has(e.what(), "the folder \"" + p.scratch.Path().string() + "\"")) << e.what();
        }
        p.ExpectUnchanged();
    }
}

TEST(ReplaceFiles, NoFlushStillReplaces) {
    Pair p;
    FaultyFileSystem quick(RealFileSystem());
    quick.noFlush = true;
    ReplaceFiles(p.Files(), quick);
    EXPECT_EQ(Slurp(p.meta), p.newMeta);
    // The flushes are still asked for and counted, one for each file; noFlush acts inside the file
    // system and not in ReplaceFiles().
    EXPECT_EQ(quick.flushCalls, 2);
}

// The replaced file is a new one made by this process and would belong to root, so owner and group
// have to be carried over from the original. The mode is checked again because a change of owner
// must not cost the file its permissions.
TEST(ReplaceFiles, OwnerAndGroupAreKeptWhereTheProcessMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    Pair p;
    ASSERT_EQ(::chown(p.meta.c_str(), 12345, 23456), 0);
    ReplaceFiles(p.Files());
    struct stat st {};
    ASSERT_EQ(::stat(p.meta.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The xml is replaced through its link: two files and one link afterwards mean that the link was
// followed, not overwritten, and that no temporary entry is left.
TEST(MemoryFileSystem, ReplacesAllOrNothingInMemory) {
    MemoryFileSystem mem;
    mem.files["/m/a.meta"] = {"old-a", 0640};
    mem.files["/m/a.xml"] = {"old-x", 0600};
    mem.symlinks["/l/a.xml"] = "/m/a.xml";
    ReplaceFiles({{"/m/a.meta", "new-a"}, {"/l/a.xml", "new-x"}}, mem);
    EXPECT_EQ(mem.ReadAll("/m/a.meta"), "new-a");
    EXPECT_EQ(mem.ReadAll("/l/a.xml"), "new-x");
    EXPECT_EQ(mem.files.at("/m/a.meta").mode, 0640u);
    EXPECT_EQ(mem.files.size(), 2u);
    EXPECT_EQ(mem.symlinks.size(), 1u);

    // The fault injection wraps the memory version just as it wraps the disk. The second rename
    // fails after a.meta was replaced, so "new-a" must come back.
    FaultyFileSystem faulty(mem);
    faulty.failRename = 2;
    EXPECT_THROW(ReplaceFiles({{"/m/a.meta", "x"}, {"/m/a.xml", "y"}}, faulty), IoError);
    EXPECT_EQ(mem.ReadAll("/m/a.meta"), "new-a");
    EXPECT_EQ(mem.ReadAll("/m/a.xml"), "new-x");
    EXPECT_EQ(mem.files.size(), 2u);

    mem.foldersRefusingTemporaries.insert("/m");
    EXPECT_THROW(ReplaceFiles({{"/m/a.meta", "x"}}, mem), RefusedError);
    // The folder accepts temporary files again, so the next refusal can only come from the mode
    // 0444.
    mem.foldersRefusingTemporaries.clear();
    mem.files["/m/a.meta"].mode = 0444;
    EXPECT_THROW(ReplaceFiles({{"/m/a.meta", "x"}}, mem), RefusedError);
    EXPECT_EQ(mem.ReadAll("/m/a.meta"), "new-a");
}

}  // namespace
