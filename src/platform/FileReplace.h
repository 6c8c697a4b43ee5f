#pragma once
// The file-system seam every read and write of the tool goes through, and replacing files all
// or nothing. New contents go to temporary files in the targets' folders, are flushed, and
// replace their originals only when every temporary file is complete; the originals stay
// reachable until every replacement has succeeded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A new file's bytes, in this order: runs of bytes in memory; bytes a producer hands over as
// they become final (written as they come, so the write goes on while they are made); and the
// rest of an existing file from an offset on, which goes from file to file without passing
// through memory. The views must outlive the write.
struct FileContent {
    // Called once with the function that takes each next run of bytes (valid during the call).
    using Producer = std::function<void(const std::function<void(std::string_view)>& write)>;

    FileContent() = default;
    FileContent(std::string_view bytes) : parts{bytes} {}
    FileContent(const std::string& bytes) : parts{bytes} {}
    FileContent(const char* bytes) : parts{std::string_view(bytes)} {}

    std::vector<std::string_view> parts;
    Producer produce;              // empty: none
    std::filesystem::path tailOf;  // empty: no tail
    uint64_t tailFrom = 0;
};

// The file system operations of the tool: the real ones by default; tests inject failures,
// fuzzers and benchmarks run without flushing or in memory. Every operation raises IoError
// naming the file (or folder) and the reason when it fails. Two threads may use one seam at
// once (Build writes its two files side by side).
class FileSystemSeam {
public:
    virtual ~FileSystemSeam() = default;
    // Creates a new, empty temporary file in folder; returns its path. Raises IoError.
    virtual std::filesystem::path CreateTemporary(const std::filesystem::path& folder,
                                                  std::string_view stem) = 0;
    // Writes the whole content into the (empty) file in one piece; a short write is a failure,
    // and so is a tail that ends before the file it comes from was measured to end.
    virtual void WriteFile(const std::filesystem::path& file, const FileContent& content) = 0;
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
    // Up to `length` bytes from `offset` on; fewer where the file ends.
    virtual std::string Read(const std::filesystem::path& file, uint64_t offset, std::size_t length) = 0;
    virtual uint64_t Size(const std::filesystem::path& file) = 0;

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
// WriteFile raise IoError (nothing is written by it); noFlush turns Flush and FlushFolder into
// no-ops (benchmarks of the cost without the disk's flush).
class FaultyFileSystem : public FileSystemSeam {
public:
    explicit FaultyFileSystem(FileSystemSeam& inner) : inner_(inner) {}
    // A copy would share the seam it wraps and count apart: wrapping one in another must say so
    // (static_cast<FileSystemSeam&>).
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem(FaultyFileSystem&& other) noexcept;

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
    void WriteFile(const std::filesystem::path& file, const FileContent& content) override;
    void Flush(const std::filesystem::path& file) override;
    void FlushFolder(const std::filesystem::path& folder) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Link(const std::filesystem::path& existing, const std::filesystem::path& link) override;
    void Remove(const std::filesystem::path& file) override { inner_.Remove(file); }
    void CopyAttributes(const std::filesystem::path& from, const std::filesystem::path& to) override {
        inner_.CopyAttributes(from, to);
    }
    std::string ReadAll(const std::filesystem::path& file) override { return inner_.ReadAll(file); }
    std::string Read(const std::filesystem::path& file, uint64_t offset, std::size_t length) override {
        return inner_.Read(file, offset, length);
    }
    uint64_t Size(const std::filesystem::path& file) override { return inner_.Size(file); }
    std::filesystem::path Resolve(const std::filesystem::path& file) override { return inner_.Resolve(file); }
    bool Exists(const std::filesystem::path& file) override { return inner_.Exists(file); }
    void CheckWritable(const std::filesystem::path& file) override { inner_.CheckWritable(file); }

private:
    // Counts a call of one operation; true when it is the one to fail.
    bool Fails(int& calls, int failAt);

    FileSystemSeam& inner_;
    std::mutex mutex_;  // guards the counts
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
    void WriteFile(const std::filesystem::path& file, const FileContent& content) override;
    void Flush(const std::filesystem::path&) override {}
    void FlushFolder(const std::filesystem::path&) override {}
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Link(const std::filesystem::path& existing, const std::filesystem::path& link) override;
    void Remove(const std::filesystem::path& file) override;
    void CopyAttributes(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::string ReadAll(const std::filesystem::path& file) override;
    std::string Read(const std::filesystem::path& file, uint64_t offset, std::size_t length) override;
    uint64_t Size(const std::filesystem::path& file) override;
    std::filesystem::path Resolve(const std::filesystem::path& file) override;
    bool Exists(const std::filesystem::path& file) override;
    void CheckWritable(const std::filesystem::path& file) override;

    MemoryFileSystem() = default;
    MemoryFileSystem(MemoryFileSystem&& other) noexcept
        : files(std::move(other.files)),
          symlinks(std::move(other.symlinks)),
          foldersRefusingTemporaries(std::move(other.foldersRefusingTemporaries)),
          next_(other.next_) {}

private:
    // With the lock held.
    File& Get(const std::filesystem::path& file, const char* action);
    std::filesystem::path ResolveLocked(const std::filesystem::path& file);

    unsigned long next_ = 0;
    std::mutex mutex_;  // guards the maps
};

// One all-or-nothing replacement of several files, in four steps: Stage writes each new content
// beside its target and flushes it; Commit backs up every original, renames every temporary
// file over its target and flushes the folders, and rolls every original back if a step fails.
// Whatever is left uncommitted (temporary files, backups) goes when the object does.
class FileReplacement {
public:
    // Resolves symbolic links and refuses (RefusedError) the same file named twice and a target
    // the user may not write. A target that does not exist yet is created (with the temporary
    // file's mode, 0600).
    FileReplacement(const std::vector<std::filesystem::path>& targets, FileSystemSeam& seam);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new content of target `index`; refuses (RefusedError) a folder that cannot take a
    // temporary file.
    void Stage(std::size_t index, const FileContent& content);
    // Every target must have been staged. Raises IoError when a step fails, after putting every
    // original back (its Kept() says where an original is when that failed too).
    void Commit();

private:
    struct Target;
    void BackUp();
    [[noreturn]] void RollBack(const std::string& reason);
    void CleanUp();

    FileSystemSeam& seam_;
    std::vector<Target> targets_;
};

}  // namespace platform
