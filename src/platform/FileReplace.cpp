#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/LargeBuffer.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A hidden file name: ".", the stem, then the suffix.
std::string HiddenName(std::string_view stem, std::string_view suffix) {
    std::string name(1, '.');
    name += stem;
    name += suffix;
    return name;
}

std::string Q(const fs::path& p) {
    std::string quoted(1, '"');
    quoted += p.string();
    quoted += '"';
    return quoted;
}

[[noreturn]] void Fail(const std::string& what, const fs::path& p, int error) {
    throw IoError("cannot " + what + " " + Q(p) + ": " + std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closing can report a late write error; it is checked.
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A hard to guess suffix: temporary and backup names must not collide with the user's files.
std::string UniqueSuffix() {
    static std::mt19937_64 rng{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    uint64_t r = rng();
    for (int i = 0; i < 10; ++i, r /= 36) s += kChars[r % 36];
    return s;
}

class RealSeam final : public FileSystemSeam {
public:
    fs::path CreateTemporary(const fs::path& folder, std::string_view stem) override {
        std::string name = (folder / HiddenName(stem, ".tmp-XXXXXX")).string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            const int error = errno;
            throw IoError("cannot create a temporary file in the folder " + Q(folder) + ": " +
                          std::strerror(error));
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::close(fd);
        return name;
    }

    void Write(const fs::path& file, std::string_view bytes) override {
        FileDescriptor fd(OpenRetry(file.c_str(), O_WRONLY | O_APPEND));
        if (fd.Get() < 0) Fail("open for writing", file, errno);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("write to", file, errno);
            }
            if (n == 0) Fail("write to", file, ENOSPC);
            done += static_cast<std::size_t>(n);
        }
        if (fd.Close() != 0) Fail("write to", file, errno);
    }

    void Flush(const fs::path& file) override {
        FileDescriptor fd(OpenRetry(file.c_str(), O_WRONLY));
        if (fd.Get() < 0) Fail("open for flushing", file, errno);
        if (::fsync(fd.Get()) != 0) Fail("flush to disk", file, errno);
        if (fd.Close() != 0) Fail("flush to disk", file, errno);
    }

    void FlushFolder(const fs::path& folder) override {
        FileDescriptor fd(OpenRetry(folder.c_str(), O_RDONLY | O_DIRECTORY));
        if (fd.Get() < 0) Fail("open the folder", folder, errno);
        // Some file systems cannot flush a folder; their renames are as durable as they get.
        if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
            Fail("flush the folder", folder, errno);
        }
    }

    void Rename(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            const int error = errno;
            throw IoError("cannot rename " + Q(from) + " to " + Q(to) + ": " + std::strerror(error));
        }
    }

    void Link(const fs::path& existing, const fs::path& link) override {
        if (::link(existing.c_str(), link.c_str()) != 0) {
            const int error = errno;
            throw IoError("cannot make the backup link " + Q(link) + " to " + Q(existing) + ": " +
                          std::strerror(error));
        }
    }

    void Remove(const fs::path& file) override {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) Fail("remove", file, errno);
    }

    void CopyAttributes(const fs::path& from, const fs::path& to) override {
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0) Fail("read the attributes of", from, errno);
        // Owner and group where the process may; a change of owner needs privileges.
        if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
            if (errno != EPERM) Fail("set the owner of", to, errno);
            if (::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) {
                Fail("set the group of", to, errno);
            }
        }
        // After chown, which may clear the set-user and set-group bits.
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) Fail("set the permissions of", to, errno);
    }

    std::string ReadAll(const fs::path& file) override {
        FileDescriptor fd(OpenRetry(file.c_str(), O_RDONLY));
        if (fd.Get() < 0) Fail("open", file, errno);
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) Fail("read", file, errno);
        if (S_ISDIR(st.st_mode)) Fail("read", file, EISDIR);
        // Its capacity keeps room for the file to grow a little (untouched, so it costs no
        // memory): a caller that rewrites the bytes a little longer, as Build's meta rewrite
        // does, needs no second file-sized buffer. Read in large pieces, since a piece's copy
        // into the string then comes from the cache.
        const auto size = static_cast<std::size_t>(st.st_size);
        std::string out;
        out.reserve(size + size / 64 + 4096);
        AdviseHugePages(out);
        const std::size_t piece = std::clamp<std::size_t>(size, 1 << 12, 1 << 19);
        const std::unique_ptr<char[]> buf(new char[piece]);
        while (true) {
            const ssize_t n = ::read(fd.Get(), buf.get(), piece);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("read", file, errno);
            }
            if (n == 0) break;
            out.append(buf.get(), static_cast<std::size_t>(n));
        }
        return out;
    }
};

}  // namespace

// ---- defaults of the seam: the real file system ----

fs::path FileSystemSeam::Resolve(const fs::path& file) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(file, ec);
    if (ec) {
        throw IoError("cannot resolve the path " + Q(file) + ": " + ec.message());
    }
    return p;
}

bool FileSystemSeam::Exists(const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0;
}

void FileSystemSeam::CheckWritable(const fs::path& file) {
    if (::access(file.c_str(), W_OK) != 0) {
        const int error = errno;
        throw RefusedError("you may not write the file " + Q(file) + ": " + std::strerror(error));
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) Fail("read the attributes of", file, errno);
    if (!S_ISREG(st.st_mode)) {
        throw RefusedError("the path " + Q(file) + " is not a regular file");
    }
    if ((st.st_mode & 0222) == 0) {
        throw RefusedError("the file " + Q(file) +
                           " is read-only: its permissions allow no one to write it");
    }
}

FileSystemSeam& RealFileSystem() {
    static RealSeam seam;
    return seam;
}

// ---- FaultyFileSystem ----

namespace {
[[noreturn]] void Injected(const std::string& what, const fs::path& p) {
    throw IoError("cannot " + what + " " + Q(p) + ": injected failure");
}
}  // namespace

fs::path FaultyFileSystem::CreateTemporary(const fs::path& folder, std::string_view stem) {
    if (++createTemporaryCalls == failCreateTemporary) {
        throw IoError("cannot create a temporary file in the folder " + Q(folder) +
                      ": injected failure");
    }
    return inner_.CreateTemporary(folder, stem);
}

void FaultyFileSystem::Write(const fs::path& file, std::string_view bytes) {
    if (++writeCalls == failWrite) Injected("write to", file);
    inner_.Write(file, bytes);
}

void FaultyFileSystem::Flush(const fs::path& file) {
    if (++flushCalls == failFlush) Injected("flush to disk", file);
    if (!noFlush) inner_.Flush(file);
}

void FaultyFileSystem::FlushFolder(const fs::path& folder) {
    if (++flushFolderCalls == failFlushFolder) Injected("flush the folder", folder);
    if (!noFlush) inner_.FlushFolder(folder);
}

void FaultyFileSystem::Rename(const fs::path& from, const fs::path& to) {
    if (++renameCalls == failRename) Injected("rename " + Q(from) + " to", to);
    inner_.Rename(from, to);
}

void FaultyFileSystem::Link(const fs::path& existing, const fs::path& link) {
    if (++linkCalls == failLink) Injected("make the backup link " + Q(link) + " to", existing);
    inner_.Link(existing, link);
}

// ---- MemoryFileSystem ----

MemoryFileSystem::File& MemoryFileSystem::Get(const fs::path& file, const char* action) {
    const auto it = files.find(file);
    if (it == files.end()) Fail(action, file, ENOENT);
    return it->second;
}

fs::path MemoryFileSystem::CreateTemporary(const fs::path& folder, std::string_view stem) {
    if (foldersRefusingTemporaries.count(folder) != 0) {
        throw IoError("cannot create a temporary file in the folder " + Q(folder) + ": " +
                      std::strerror(EACCES));
    }
    fs::path p;
    do {
        p = folder / (HiddenName(stem, ".tmp-") + std::to_string(++next_));
    } while (files.count(p) != 0);
    files[p] = File{{}, 0600};
    return p;
}

void MemoryFileSystem::Write(const fs::path& file, std::string_view bytes) {
    Get(file, "write to").content.append(bytes);
}

void MemoryFileSystem::Rename(const fs::path& from, const fs::path& to) {
    File f = Get(from, "rename");
    files.erase(from);
    symlinks.erase(to);
    files[to] = std::move(f);
}

void MemoryFileSystem::Link(const fs::path& existing, const fs::path& link) {
    // Nothing writes a file in place here, so a copy behaves as a second name.
    const File f = Get(existing, "link");
    if (files.count(link) != 0) Fail("make the backup link", link, EEXIST);
    files[link] = f;
}

void MemoryFileSystem::Remove(const fs::path& file) {
    files.erase(file);
    symlinks.erase(file);
}

void MemoryFileSystem::CopyAttributes(const fs::path& from, const fs::path& to) {
    const unsigned mode = Get(from, "read the attributes of").mode;
    Get(to, "set the permissions of").mode = mode;
}

std::string MemoryFileSystem::ReadAll(const fs::path& file) { return Get(Resolve(file), "open").content; }

fs::path MemoryFileSystem::Resolve(const fs::path& file) {
    fs::path p = file;
    for (int hops = 0; hops < 40; ++hops) {
        const auto it = symlinks.find(p);
        if (it == symlinks.end()) return p;
        p = it->second.is_absolute() ? it->second : p.parent_path() / it->second;
    }
    Fail("resolve", file, ELOOP);
}

bool MemoryFileSystem::Exists(const fs::path& file) {
    return files.count(file) != 0 || symlinks.count(file) != 0;
}

void MemoryFileSystem::CheckWritable(const fs::path& file) {
    if ((Get(file, "read the attributes of").mode & 0222) == 0) {
        throw RefusedError("the file " + Q(file) +
                           " is read-only: its permissions allow no one to write it");
    }
}

// ---- ReplaceFiles ----

namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

struct Step {
    fs::path target;     // resolved
    fs::path folder;
    bool existed = false;
    fs::path temp;       // empty until created
    fs::path backup;     // second name of the original, empty until made
    bool replaced = false;
};

// Best effort: failures while cleaning up must not hide the failure being reported.
void Quietly(FileSystemSeam& seam, const fs::path& p) {
    if (p.empty()) return;
    try {
        seam.Remove(p);
    } catch (const Error&) {
    }
}

}  // namespace

void ReplaceFiles(const std::vector<Replacement>& files, FileSystemSeam& seam) {
    std::vector<Step> steps;
    steps.reserve(files.size());
    for (const Replacement& r : files) {
        Step s;
        s.target = seam.Resolve(r.target);
        s.folder = s.target.parent_path();
        if (s.folder.empty()) s.folder = ".";
        for (const Step& other : steps) {
            if (other.target == s.target) {
                throw RefusedError("the file " + Q(s.target) + " was named twice in one replacement");
            }
        }
        s.existed = seam.Exists(s.target);
        if (s.existed) seam.CheckWritable(s.target);
        steps.push_back(std::move(s));
    }

    const auto cleanUp = [&] {
        for (Step& s : steps) {
            Quietly(seam, s.temp);
            Quietly(seam, s.backup);
        }
    };

    // Every new content complete and on disk before any original is touched.
    try {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Step& s = steps[i];
            try {
                s.temp = seam.CreateTemporary(s.folder, s.target.filename().string());
            } catch (const IoError& e) {
                throw RefusedError("the folder " + Q(s.folder) +
                                   " cannot take a temporary file, so " + Q(s.target) +
                                   " cannot be replaced safely (" + e.what() + ")");
            }
            const std::string_view content = files[i].content;
            for (std::size_t at = 0; at < content.size(); at += kWriteChunk) {
                seam.Write(s.temp, content.substr(at, kWriteChunk));
            }
            if (s.existed) seam.CopyAttributes(s.target, s.temp);
            seam.Flush(s.temp);
        }
        for (Step& s : steps) {
            if (!s.existed) continue;
            const std::string name = s.target.filename().string();
            const fs::path backup = s.folder / ("." + name + ".orig-" + UniqueSuffix());
            try {
                seam.Link(s.target, backup);
                s.backup = backup;
            } catch (const IoError&) {
                // A file system without hard links: keep a flushed copy of the original instead.
                s.backup = seam.CreateTemporary(s.folder, name + ".orig");
                const std::string original = seam.ReadAll(s.target);
                for (std::size_t at = 0; at < original.size(); at += kWriteChunk) {
                    seam.Write(s.backup, std::string_view(original).substr(at, kWriteChunk));
                }
                seam.CopyAttributes(s.target, s.backup);
                seam.Flush(s.backup);
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }

    // Puts back every original replaced so far; reports what could not be put back.
    const auto rollBack = [&](const std::string& reason) {
        std::string failures;  // what went wrong putting originals back
        std::string keptAs;    // where the originals that could not be put back are
        for (Step& s : steps) {
            if (!s.replaced) continue;
            try {
                if (s.existed) {
                    seam.Rename(s.backup, s.target);
                    s.backup.clear();
                } else {
                    seam.Remove(s.target);
                }
                s.replaced = false;
            } catch (const Error& e) {
                failures += (failures.empty() ? "" : "; ") + std::string(e.what());
                if (s.existed) {
                    keptAs += (keptAs.empty() ? "the original of " : ", the original of ") +
                              Q(s.target) + " is kept as " + Q(s.backup);
                }
                s.backup.clear();  // keep it: it is the only copy of the original
            }
        }
        for (const Step& s : steps) {
            try {
                seam.FlushFolder(s.folder);
            } catch (const Error&) {
            }
        }
        cleanUp();
        if (failures.empty()) throw IoError(reason);
        std::string kept = "Not every file could be put back";
        kept += keptAs.empty() ? std::string(".") : ": " + keptAs + ".";
        throw IoError(reason + ", and putting the originals back failed as well: " + failures,
                      std::move(kept));
    };

    for (Step& s : steps) {
        try {
            seam.Rename(s.temp, s.target);
        } catch (const Error& e) {
            rollBack(e.what());
        }
        s.temp.clear();
        s.replaced = true;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) seen = seen || steps[j].folder == steps[i].folder;
        if (seen) continue;
        try {
            seam.FlushFolder(steps[i].folder);
        } catch (const Error& e) {
            rollBack(e.what());
        }
    }
    cleanUp();  // the backups
}

}  // namespace platform
