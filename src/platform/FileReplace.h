#pragma once
// Replacing files all or nothing. New contents go to temporary files in the targets' folders,
// are flushed, and replace their originals only when every temporary file is complete; the
// originals stay reachable until every replacement has succeeded.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file system operations the replacement makes: the real ones by default; tests inject
// failures, fuzzers and benchmarks run without flushing or in memory.
class FileSystemSeam {
public:
    virtual ~FileSystemSeam() = default;
    // Creates a new, empty temporary file in folder; returns its path. Raises IoError.
    virtual std::filesystem::path CreateTemporary(const std::filesystem::path& folder,
                                                  std::string_view stem) = 0;
    virtual void Write(const std::filesystem::path& file, std::string_view bytes) = 0;
    virtual void Flush(const std::filesystem::path& file) = 0;
    virtual void FlushFolder(const std::filesystem::path& folder) = 0;
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void Link(const std::filesystem::path& existing, const std::filesystem::path& link) = 0;
    virtual void Remove(const std::filesystem::path& file) = 0;
    virtual void CopyAttributes(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual std::string ReadAll(const std::filesystem::path& file) = 0;
};

FileSystemSeam& RealFileSystem();

struct Replacement {
    std::filesystem::path target;  // symbolic links are resolved before anything is written
    std::string content;
};

// Refuses (RefusedError) a target the user may not write; raises IoError when a step fails,
// after putting every original back.
void ReplaceFiles(const std::vector<Replacement>& files, FileSystemSeam& fs = RealFileSystem());

}  // namespace platform
