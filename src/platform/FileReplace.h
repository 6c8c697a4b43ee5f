#pragma once
// Replacing files all or nothing. New contents go to temporary files in the targets' folders,
// are flushed, and replace their originals only when every temporary file is complete; the
// originals stay reachable until every replacement has succeeded.
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file system operations the replacement makes: the real ones by default; tests inject
// failures, fuzzers and benchmarks run without flushing or in memory. Every operation raises
// IoError naming the file (or folder) and the reason when it fails.
class FileSystemSeam {
public:
    virtual ~FileSystemSeam() = default;
    // Creates a new, empty temporary file in folder; returns its path. Raises IoError.
    virtual std::filesystem::path CreateTemporary(const std::filesystem::path& folder,
                                                  std::string_view stem) = 0;
    // Appends bytes to the file; a short write is a failure.
    virtual void Write(const std::filesystem::path& file, std::string_view bytes) = 0;
    virtual void Flush(const std::filesystem::path& file) = 0;
    virtual void FlushFolder(const std::filesystem::path& folder) = 0;
    // Replaces `to` atomically.
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A second name for an existing file (a hard link); fails when `link` exists.
    virtual void Link(const std::filesystem::path& existing, const std::filesystem::path& link) = 0;
    virtual void Remove(const std::filesystem::path& file) = 0;
    // Mode and, where the process may, owner and group.
    virtual void CopyAttributes(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual std::string ReadAll(const std::filesystem::path& file) = 0;

    // The file a path names once symbolic links are followed (the path itself when none).
    virtual std::filesystem::path Resolve(const std::filesystem::path& file);
    virtual bool Exists(const std::filesystem::path& file);
    // Raises RefusedError naming the file when the user may not write it: the system's access
    // check fails, or (since root passes that) its mode has no write bit.
    virtual void CheckWritable(const std::filesystem::path& file);
};

FileSystemSeam& RealFileSystem();

// Wraps another seam and makes chosen calls fail, for tests and benchmarks. Calls are counted
// from 1 per operation; a step of 0 never fails. For example, failWrite = 2 makes the second
// Write raise IoError (nothing is written by it); noFlush turns Flush and FlushFolder into
// no-ops (benchmarks of the cost without the disk's flush).
class FaultyFileSystem : public FileSystemSeam {
public:
    explicit FaultyFileSystem(FileSystemSeam& inner) : inner_(inner) {}

    int failCreateTemporary = 0;
    int failWrite = 0;
    int failFlush = 0;
    int failFlushFolder = 0;
    int failRename = 0;
    int failLink = 0;
    bool noFlush = false;

    // How many calls each operation has seen (failed ones included).
    int createTemporaryCalls = 0, writeCalls = 0, flushCalls = 0, flushFolderCalls = 0,
        renameCalls = 0, linkCalls = 0;

    std::filesystem::path CreateTemporary(const std::filesystem::path& folder,
                                          std::string_view stem) override;
    void Write(const std::filesystem::path& file, std::string_view bytes) override;
    void Flush(const std::filesystem::path& file) override;
    void FlushFolder(const std::filesystem::path& folder) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Link(const std::filesystem::path& existing, const std::filesystem::path& link) override;
    void Remove(const std::filesystem::path& file) override { inner_.Remove(file); }
    void CopyAttributes(const std::filesystem::path& from, const std::filesystem::path& to) override {
        inner_.CopyAttributes(from, to);
    }
    std::string ReadAll(const std::filesystem::path& file) override { return inner_.ReadAll(file); }
    std::filesystem::path Resolve(const std::filesystem::path& file) override { return inner_.Resolve(file); }
    bool Exists(const std::filesystem::path& file) override { return inner_.Exists(file); }
    void CheckWritable(const std::filesystem::path& file) override { inner_.CheckWritable(file); }

private:
    FileSystemSeam& inner_;
};

// Files held in memory, for fuzzers and tests: no disk is touched. Paths are taken as given
// (no folder needs to exist); symbolic links are entries that name another path.
class MemoryFileSystem : public FileSystemSeam {
public:
    struct File {
        std::string content;
        unsigned mode = 0644;
    };
    std::map<std::filesystem::path, File> files;
    std::map<std::filesystem::path, std::filesystem::path> symlinks;  // link -> target
    std::set<std::filesystem::path> foldersRefusingTemporaries;

    std::filesystem::path CreateTemporary(const std::filesystem::path& folder,
                                          std::string_view stem) override;
    void Write(const std::filesystem::path& file, std::string_view bytes) override;
    void Flush(const std::filesystem::path&) override {}
    void FlushFolder(const std::filesystem::path&) override {}
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Link(const std::filesystem::path& existing, const std::filesystem::path& link) override;
    void Remove(const std::filesystem::path& file) override;
    void CopyAttributes(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::string ReadAll(const std::filesystem::path& file) override;
    std::filesystem::path Resolve(const std::filesystem::path& file) override;
    bool Exists(const std::filesystem::path& file) override;
    void CheckWritable(const std::filesystem::path& file) override;

private:
    File& Get(const std::filesystem::path& file, const char* action);
    unsigned long next_ = 0;
};

struct Replacement {
    std::filesystem::path target;  // symbolic links are resolved before anything is written
    std::string content;
};

// Refuses (RefusedError) a target the user may not write, a folder that cannot take a
// temporary file, and the same file named twice; raises IoError when a step fails, after
// putting every original back. Each original is kept as a hard link under a backup name until
// every rename has succeeded (a flushed copy where the file system has no hard links). A
// target that does not exist yet is created (with the temporary file's mode, 0600).
void ReplaceFiles(const std::vector<Replacement>& files, FileSystemSeam& fs = RealFileSystem());

}  // namespace platform
