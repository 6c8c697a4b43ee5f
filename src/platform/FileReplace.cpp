// The file-system seams (real, fault-injecting, in memory) and the all-or-nothing replacement.
#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/TextNumber.h"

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


// A tail to copy from a file that is now shorter than when its start was read.
[[noreturn]] void FailShrunk(const fs::path& source, uint64_t end, uint64_t needed) {
    throw IoError("the file " + Quoted(source.string()) + " changed while it was copied: it ends at " +
                  std::to_string(end) + " bytes, short of the " + std::to_string(needed) +
                  " it was read with");
}

// The error number comes in as an argument, so building the message here cannot overwrite it. It
// also travels in the IoError, where SystemError() returns it.
[[noreturn]] void Fail(const std::string& what, const fs::path& p, int error) {
    throw IoError("cannot " + what + " " + Quoted(p.string()) + ": " + SystemReason(error), error);
}

// Sole owner of one descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, perhaps after the system had given it to another file. The
// destructor drops the result of close, so code that writes must call Close() and check it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closing can report a late write error; it is checked.
    int Close() {
        // The member is emptied before the close, so the destructor does not close the number
        // again when Close() reports a failure and the caller throws.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

// A signal can interrupt open before it does anything, so EINTR means try again. Any other failure
// comes back as a negative number with errno still set for the caller to report.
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
    // Each round takes the lowest base-36 digit of r and divides it away: r = 37 gives 'b' (37 %
    // 36 = 1), then 'b' again (37 / 36 = 1), then 'a' for the rest. Ten digits need 36^10, about
    // 3.7e15 values, well within the 64 bits of one draw.
    for (int i = 0; i < 10; ++i, r /= 36) s += kChars[r % 36];
    return s;
}

// Holds no state: each operation opens what it needs by path and closes it before returning, which
// is what lets several threads share the one instance.
class RealSeam final : public FileSystemSeam {
public:
    fs::path CreateTemporary(const fs::path& folder, std::string_view stem) override {
        // mkstemp needs the six X at the very end and overwrites them in this string, so
        // afterwards `name` is the path of the file it made. The stem "map.xml" gives
        // ".map.xml.tmp-" and six characters of its choosing.
        std::string name = (folder / HiddenName(stem, ".tmp-XXXXXX")).string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            // errno is saved first, because building the message allocates and may change it.
            const int error = errno;
            throw IoError("cannot create a temporary file in the folder " + Quoted(folder.string()) + ": " +
                          SystemReason(error));
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::close(fd);
        return name;
    }

    void WriteFile(const fs::path& file, const FileContent& content) override {
        // There is no O_CREAT: the file must exist already, as CreateTemporary leaves it. A
        // mistyped path therefore fails instead of leaving a stray file.
        FileDescriptor fd(OpenRetry(file.c_str(), O_WRONLY | O_TRUNC));
        if (fd.Get() < 0) Fail("open for writing", file, errno);
        // Parts, produced runs and tail all go through this one descriptor and its file position,
        // so the order of these steps is the order of the bytes in the file.
        WriteParts(fd.Get(), content.parts, file);
        if (content.produce) {
            // Each run is fully written before the callback returns, so the producer may reuse its
            // memory for the next one.
            content.produce([&](std::string_view run) { WriteAll(fd.Get(), run, file); });
        }
        if (!content.tailOf.empty()) CopyTail(content.tailOf, content.tailFrom, fd.Get(), file);
        if (fd.Close() != 0) Fail("write to", file, errno);
    }

    void Flush(const fs::path& file) override {
        // Opened without O_TRUNC, which would empty the file just written. fsync works on the
        // file, not on the descriptor, so it also covers what WriteFile wrote through its own.
        FileDescriptor fd(OpenRetry(file.c_str(), O_WRONLY));
        if (fd.Get() < 0) Fail("open for flushing", file, errno);
        if (::fsync(fd.Get()) != 0) Fail("flush to disk", file, errno);
        if (fd.Close() != 0) Fail("flush to disk", file, errno);
    }

    void FlushFolder(const fs::path& folder) override {
        // A rename changes the folder's entries, not the file, so flushing the file alone does not
        // make its new name durable.
        FileDescriptor fd(OpenRetry(folder.c_str(), O_RDONLY | O_DIRECTORY));
        if (fd.Get() < 0) Fail("open the folder", folder, errno);
        // Some file systems cannot flush a folder; their renames are as durable as they get.
        if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
            Fail("flush the folder", folder, errno);
        }
    }

    void Rename(const fs::path& from, const fs::path& to) override {
        // rename works only within one file system, which is why the temporary files and backups
        // are made in the target's own folder.
        if (::rename(from.c_str(), to.c_str()) != 0) {
            const int error = errno;
            throw IoError("cannot rename " + Quoted(from.string()) + " to " + Quoted(to.string()) + ": " + SystemReason(error));
        }
    }

    void Link(const fs::path& existing, const fs::path& link) override {
        // link never overwrites: an existing name fails with EEXIST. The IoError is not final for
        // BackUp, which catches it and makes a copy instead.
        if (::link(existing.c_str(), link.c_str()) != 0) {
            const int error = errno;
            throw IoError("cannot make the backup link " + Quoted(link.string()) + " to " + Quoted(existing.string()) + ": " +
                          SystemReason(error));
        }
    }

    void Remove(const fs::path& file) override {
        // A file that is already gone counts as removed, since the result is the same.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) Fail("remove", file, errno);
    }

    void CopyAttributes(const fs::path& from, const fs::path& to) override {
        // st_mode also holds the file type, which the mask 07777 drops before chmod: 0100644
        // becomes 0644, and the set-user, set-group and sticky bits pass through.
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0) Fail("read the attributes of", from, errno);
        // Owner and group where the process may; a change of owner needs privileges.
        if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
            if (errno != EPERM) Fail("set the owner of", to, errno);
            // An owner of -1 means leave it as it is, so this second try changes the group alone.
            // EPERM is accepted here too, and the file then keeps the group it was created with.
            if (::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) {
                Fail("set the group of", to, errno);
            }
        }
        // After chown, which may clear the set-user and set-group bits.
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) Fail("set the permissions of", to, errno);
    }

    std::string ReadAll(const fs::path& file) override {
        const FileDescriptor fd = OpenToRead(file);
        const uint64_t size = SizeOf(fd.Get(), file);
        // The size is only a first guess for the buffer. With toEnd set, ReadFrom goes on until
        // the file really ends, so growth after the fstat is read as well.
        return ReadFrom(fd.Get(), 0, static_cast<std::size_t>(size), file, true);
    }

    std::string Read(const fs::path& file, uint64_t offset, std::size_t length) override {
        const FileDescriptor fd = OpenToRead(file);
        return ReadFrom(fd.Get(), offset, length, file, false);
    }

    uint64_t Size(const fs::path& file) override {
        const FileDescriptor fd = OpenToRead(file);
        return SizeOf(fd.Get(), file);
    }

private:
    static FileDescriptor OpenToRead(const fs::path& file) {
        FileDescriptor fd(OpenRetry(file.c_str(), O_RDONLY));
        if (fd.Get() < 0) Fail("open", file, errno);
        return fd;
    }

    static uint64_t SizeOf(int fd, const fs::path& file) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) Fail("read", file, errno);
        // A folder can be opened read-only without an error, so it is turned away here, before its
        // size is taken for a number of bytes.
        if (S_ISDIR(st.st_mode)) Fail("read", file, EISDIR);
        return static_cast<uint64_t>(st.st_size);
    }

    // `length` bytes from `offset` on, fewer where the file ends; with toEnd, on to the end
    // even past `length` (a file that grew while it was read).
    static std::string ReadFrom(int fd, uint64_t offset, std::size_t length, const fs::path& file,
                                bool toEnd) {
        std::string out(length, '\0');
        std::size_t done = 0;
        while (true) {
            // The buffer is full. For a 10-byte file read with toEnd, it grows from 10 to 4106
            // bytes, the next pread returns 0, and the final resize cuts it back to 10.
            if (done == out.size()) {
                if (!toEnd) break;
                out.resize(out.size() + 4096);
            }
            // pread may return less than asked, so the loop continues from `done`. It takes its
            // offset as an argument and leaves the descriptor's own position alone.
            const ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("read", file, errno);
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
        return out;
    }

    static void WriteAll(int fd, std::string_view bytes, const fs::path& file) {
        while (!bytes.empty()) {
            // write may take only part of the bytes. The part it took is dropped from the front of
            // the view and the loop offers the rest.
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("write to", file, errno);
            }
            // A write that takes nothing and reports no error would make this loop run forever, so
            // it is reported as a full disk.
            if (n == 0) Fail("write to", file, ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // All parts in order. Small ones are gathered into one buffer: a file of many short pieces
    // (a companion with its edits) takes a few large writes; a large piece goes on its own.
    static void WriteParts(int fd, const std::vector<std::string_view>& parts, const fs::path& file) {
        constexpr std::size_t kGather = 1 << 20;
        std::string gathered;
        for (const std::string_view part : parts) {
            const bool large = part.size() >= kGather / 2;
            // What was gathered must go out before a large piece, or the bytes would change order.
            // It also goes out when the next piece would not fit: 900,000 gathered plus 200,000 is
            // over 1,048,576, so the 900,000 are written and the piece starts the buffer anew.
            if (large || gathered.size() + part.size() > kGather) {
                WriteAll(fd, gathered, file);
                gathered.clear();
            }
            if (large) {
                WriteAll(fd, part, file);
            } else {
                // The full capacity is reserved once, on the first small piece. Since the gathered
                // bytes never exceed kGather, the appends after it need not reallocate.
                if (gathered.capacity() < kGather) gathered.reserve(kGather);
                gathered.append(part);
            }
        }
        WriteAll(fd, gathered, file);
    }

    // The source from `from` to the end it has now, appended to `fd`: by the kernel where it can
    // copy between the two files, else through one buffer.
    static void CopyTail(const fs::path& source, uint64_t from, int fd, const fs::path& file) {
        const FileDescriptor in = OpenToRead(source);
        // The end is measured once and fixes how much is copied: bytes added to the source later
        // are left out, while a source that shrinks is an error. A `from` equal to the end is
        // valid and copies nothing.
        const uint64_t end = SizeOf(in.Get(), source);
        if (from > end) FailShrunk(source, end, from);
        loff_t at = static_cast<loff_t>(from);
        bool kernel = true;
        std::string buffer;
        while (static_cast<uint64_t>(at) < end) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<uint64_t>(end - static_cast<uint64_t>(at), 1u << 30));
            ssize_t n = -1;
            if (kernel) {
                // The call advances `at` itself through the pointer. The null output offset makes
                // it write at the descriptor's own position, right after the parts already
                // written, and move that on too.
                n = ::copy_file_range(in.Get(), &at, fd, nullptr, want, 0);
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                              errno == EINVAL || errno == EBADF)) {
                    // A failed call has moved neither position, so the copy through memory resumes
                    // exactly at `at`, even when the kernel has already copied some of the tail.
                    kernel = false;  // not between these two files: copy through memory
                    continue;
                }
            } else {
                if (buffer.empty()) buffer.resize(1 << 20);
                n = ::pread(in.Get(), buffer.data(), std::min(want, buffer.size()), at);
                if (n > 0) {
                    WriteParts(fd, {std::string_view(buffer.data(), static_cast<std::size_t>(n))}, file);
                    // pread does not move `at`, so this branch must, and only once the bytes are
                    // written.
                    at += n;
                }
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("copy the end of " + Quoted(source.string()) + " to", file, errno);
            }
            // The source ended before its measured end: it changed while it was copied.
            if (n == 0) FailShrunk(source, static_cast<uint64_t>(at), end);
        }
    }
};

}  // namespace

// ---- defaults of the seam: the real file system ----

fs::path FileSystemSeam::Resolve(const fs::path& file) {
    std::error_code ec;
    // The weak form accepts a path whose last part does not exist yet, as for a file to be
    // created. Following links matters because a rename onto a symbolic link would replace the
    // link and leave the file behind it unchanged.
    fs::path p = fs::weakly_canonical(file, ec);
    if (ec) {
        throw IoError("cannot resolve the path " + Quoted(file.string()) + ": " + SystemReason(ec.value()));
    }
    return p;
}

bool FileSystemSeam::Exists(const fs::path& file) {
    // lstat does not follow a link, so a link whose target is missing still counts as existing.
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0;
}

void FileSystemSeam::CheckWritable(const fs::path& file) {
    if (::access(file.c_str(), W_OK) != 0) {
        const int error = errno;
        throw RefusedError("you may not write the file " + Quoted(file.string()) + ": " + SystemReason(error));
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) Fail("read the attributes of", file, errno);
    // The replacement is done by rename, which would put an ordinary file where a device or a pipe
    // was.
    if (!S_ISREG(st.st_mode)) {
        throw RefusedError("the path " + Quoted(file.string()) + " is not a regular file");
    }
    // 0222 is the write bit of owner, group and others together: 0444 & 0222 is 0 and refused,
    // 0644 & 0222 is 0200 and accepted.
    if ((st.st_mode & 0222) == 0) {
        throw RefusedError("the file " + Quoted(file.string()) +
                           " is read-only: its permissions allow no one to write it");
    }
}

FileSystemSeam& RealFileSystem() {
    static RealSeam seam;
    return seam;
}

// ---- FaultyFileSystem ----

namespace {
// No system call failed here, so the IoError carries no number and SystemError() returns 0.
[[noreturn]] void Injected(const std::string& what, const fs::path& p) {
    throw IoError("cannot " + what + " " + Quoted(p.string()) + ": injected failure");
}
}  // namespace

// A mutex cannot be moved, so the new object gets its own, while the settings and counts are
// carried over. Both objects then wrap the same inner seam.
FaultyFileSystem::FaultyFileSystem(FaultyFileSystem&& other) noexcept
    : failCreateTemporary(other.failCreateTemporary),
      failWrite(other.failWrite),
      failFlush(other.failFlush),
      failFlushFolder(other.failFlushFolder),
      failRename(other.failRename),
      failLink(other.failLink),
      noFlush(other.noFlush),
      createTemporaryCalls(other.createTemporaryCalls),
      writeCalls(other.writeCalls),
      flushCalls(other.flushCalls),
      flushFolderCalls(other.flushFolderCalls),
      renameCalls(other.renameCalls),
      linkCalls(other.linkCalls),
      inner_(other.inner_) {}

bool FaultyFileSystem::Fails(int& calls, int failAt) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counting comes before the comparison, so the first call is number 1 and a failAt of 0 never
    // matches. With failAt = 2, the calls give false, true, false: just that one call fails and
    // later ones pass again.
    return ++calls == failAt;
}

// The count is checked before the inner seam is reached, so an injected failure leaves the wrapped
// file system unchanged. The other counted operations keep to the same order.
fs::path FaultyFileSystem::CreateTemporary(const fs::path& folder, std::string_view stem) {
    if (Fails(createTemporaryCalls, failCreateTemporary)) {
        throw IoError("cannot create a temporary file in the folder " + Quoted(folder.string()) +
                      ": injected failure");
    }
    return inner_.CreateTemporary(folder, stem);
}

void FaultyFileSystem::WriteFile(const fs::path& file, const FileContent& content) {
    if (Fails(writeCalls, failWrite)) Injected("write to", file);
    inner_.WriteFile(file, content);
}

void FaultyFileSystem::Flush(const fs::path& file) {
    if (Fails(flushCalls, failFlush)) Injected("flush to disk", file);
    // Only the inner call is skipped with noFlush; the call was still counted above and could
    // still be made to fail.
    if (!noFlush) inner_.Flush(file);
}

void FaultyFileSystem::FlushFolder(const fs::path& folder) {
    if (Fails(flushFolderCalls, failFlushFolder)) Injected("flush the folder", folder);
    if (!noFlush) inner_.FlushFolder(folder);
}

void FaultyFileSystem::Rename(const fs::path& from, const fs::path& to) {
    if (Fails(renameCalls, failRename)) Injected("rename " + Quoted(from.string()) + " to", to);
    inner_.Rename(from, to);
}

void FaultyFileSystem::Link(const fs::path& existing, const fs::path& link) {
    if (Fails(linkCalls, failLink)) Injected("make the backup link " + Quoted(link.string()) + " to", existing);
    inner_.Link(existing, link);
}

// ---- MemoryFileSystem ----

MemoryFileSystem::File& MemoryFileSystem::Get(const fs::path& file, const char* action) {
    // Looks up the exact path and follows no link; callers that read through links pass the path
    // through ResolveLocked first. The reference points into the map, so it may be used only while
    // the lock is held.
    const auto it = files.find(file);
    if (it == files.end()) Fail(action, file, ENOENT);
    return it->second;
}

fs::path MemoryFileSystem::ResolveLocked(const fs::path& file) {
    fs::path p = file;
    // The limit ends a cycle of links, which is then reported as ELOOP. Only a whole path is
    // matched against the links, not the folders within it.
    for (int hops = 0; hops < 40; ++hops) {
        const auto it = symlinks.find(p);
        if (it == symlinks.end()) return p;
        // A relative target counts from the link's own folder: a link "/a/x" to "y" leads to
        // "/a/y".
        p = it->second.is_absolute() ? it->second : p.parent_path() / it->second;
    }
    Fail("resolve", file, ELOOP);
}

fs::path MemoryFileSystem::CreateTemporary(const fs::path& folder, std::string_view stem) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (foldersRefusingTemporaries.count(folder) != 0) {
        throw IoError("cannot create a temporary file in the folder " + Quoted(folder.string()) + ": " +
                      SystemReason(EACCES));
    }
    fs::path p;
    do {
        p = folder / (HiddenName(stem, ".tmp-") + std::to_string(++next_));
    } while (files.count(p) != 0);
    // The same mode that mkstemp gives, so a target that did not exist before ends up with 0600
    // here as well.
    files[p] = File{{}, 0600};
    return p;
}

void MemoryFileSystem::WriteFile(const fs::path& file, const FileContent& content) {
    // Made without the lock: a producer may take long, and another thread use this seam.
    std::string bytes;
    for (const std::string_view part : content.parts) bytes.append(part);
    if (content.produce) content.produce([&](std::string_view run) { bytes.append(run); });
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!content.tailOf.empty()) {
        const std::string& source = Get(ResolveLocked(content.tailOf), "copy the end of").content;
        if (content.tailFrom > source.size()) FailShrunk(content.tailOf, source.size(), content.tailFrom);
        bytes.append(source, static_cast<std::size_t>(content.tailFrom));
    }
    // Assigned last: if the producer throws or the tail is refused, the file keeps its earlier
    // content.
    Get(file, "write to").content = std::move(bytes);
}

void MemoryFileSystem::Rename(const fs::path& from, const fs::path& to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Taken as a copy before the entry is erased, so renaming a file to its own name does not lose
    // it.
    File f = Get(from, "rename");
    files.erase(from);
    // A link at the destination is itself replaced, as rename does, rather than followed.
    symlinks.erase(to);
    files[to] = std::move(f);
}

void MemoryFileSystem::Link(const fs::path& existing, const fs::path& link) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Nothing writes a file in place here, so a copy behaves as a second name.
    const File f = Get(existing, "link");
    if (files.count(link) != 0) Fail("make the backup link", link, EEXIST);
    files[link] = f;
}

void MemoryFileSystem::Remove(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    files.erase(file);
    symlinks.erase(file);
}

void MemoryFileSystem::CopyAttributes(const fs::path& from, const fs::path& to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const unsigned mode = Get(from, "read the attributes of").mode;
    Get(to, "set the permissions of").mode = mode;
}

std::string MemoryFileSystem::ReadAll(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return Get(ResolveLocked(file), "open").content;
}

std::string MemoryFileSystem::Read(const fs::path& file, uint64_t offset, std::size_t length) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string& content = Get(ResolveLocked(file), "open").content;
    // Reading at or past the end gives nothing, as pread does; without this check, substr would
    // throw for an offset beyond the size.
    if (offset >= content.size()) return {};
    return content.substr(static_cast<std::size_t>(offset), length);
}

uint64_t MemoryFileSystem::Size(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return Get(ResolveLocked(file), "open").content.size();
}

fs::path MemoryFileSystem::Resolve(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ResolveLocked(file);
}

bool MemoryFileSystem::Exists(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files.count(file) != 0 || symlinks.count(file) != 0;
}

void MemoryFileSystem::CheckWritable(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if ((Get(file, "read the attributes of").mode & 0222) == 0) {
        throw RefusedError("the file " + Quoted(file.string()) +
                           " is read-only: its permissions allow no one to write it");
    }
}

// ---- FileReplacement ----

struct FileReplacement::Target {
    fs::path path;       // resolved
    fs::path folder;
    bool existed = false;
    // A path set here, or in `backup`, names a file this object has to remove. CleanUp works from
    // these alone, so each is set once its file exists and cleared once that name is gone or must
    // be kept.
    fs::path temp;       // empty until staged
    bool staged = false;
    fs::path backup;     // second name of the original, empty until made
    bool replaced = false;
};

namespace {

// Best effort: failures while cleaning up must not hide the failure being reported.
void Quietly(FileSystemSeam& seam, fs::path& p) {
    if (p.empty()) return;
    try {
        seam.Remove(p);
    } catch (const Error&) {
    }
    // Cleared even when the removal failed, so a later CleanUp, such as the destructor's, does not
    // try again.
    p.clear();
}

}  // namespace

FileReplacement::FileReplacement(const std::vector<fs::path>& targets, FileSystemSeam& seam)
    : seam_(seam) {
    targets_.reserve(targets.size());
    for (const fs::path& path : targets) {
        Target t;
        t.path = seam_.Resolve(path);
        t.folder = t.path.parent_path();
        // A bare name such as "map.xml" has no parent path, and an empty folder could not be
        // opened for flushing.
        if (t.folder.empty()) t.folder = ".";
        for (const Target& other : targets_) {
            // Compared after resolving, so a link and the file it leads to count as the same
            // target. Two entries for one file would make the second rename overwrite the first
            // one's content.
            if (other.path == t.path) {
                throw RefusedError("the file " + Quoted(t.path.string()) + " was named twice in one replacement");
            }
        }
        // Remembered for later steps: it decides whether attributes are copied, whether a backup
        // is made, and whether a rollback renames the original back or removes the new file.
        t.existed = seam_.Exists(t.path);
        if (t.existed) seam_.CheckWritable(t.path);
        targets_.push_back(std::move(t));
    }
}

// After a Stage without a Commit, this removes the temporary files; after a successful Commit,
// every path is already empty and nothing happens.
FileReplacement::~FileReplacement() { CleanUp(); }

void FileReplacement::CleanUp() {
    for (Target& t : targets_) {
        Quietly(seam_, t.temp);
        Quietly(seam_, t.backup);
    }
}

void FileReplacement::Stage(std::size_t index, const FileContent& content) {
    // Only this one Target is changed and the vector keeps its size after construction, so two
    // threads may stage different indexes at once. An index out of range throws.
    Target& t = targets_.at(index);
    try {
        t.temp = seam_.CreateTemporary(t.folder, t.path.filename().string());
    } catch (const IoError& e) {
        throw RefusedError("the file " + Quoted(t.path.string()) + " cannot be replaced safely: " + e.what());
    }
    seam_.WriteFile(t.temp, content);
    // Attributes come after the content, since writing to a file can clear its set-user and
    // set-group bits, and before the flush, so that it covers them too.
    if (t.existed) seam_.CopyAttributes(t.path, t.temp);
    seam_.Flush(t.temp);
    // Set only after every step succeeded. If one throws, Commit will refuse to run, and the
    // temporary file's path is already recorded for removal.
    t.staged = true;
}

// A second name for each original, so that it stays reachable until every rename succeeded.
void FileReplacement::BackUp() {
    for (Target& t : targets_) {
        if (!t.existed) continue;
        const std::string name = t.path.filename().string();
        const fs::path backup = t.folder / ("." + name + ".orig-" + UniqueSuffix());
        try {
            // The path is recorded only after the link was made, so a failed link never leads
            // CleanUp to remove a file that is not ours.
            seam_.Link(t.path, backup);
            t.backup = backup;
        } catch (const IoError&) {
            // A file system without hard links: keep a flushed copy of the original instead.
            t.backup = seam_.CreateTemporary(t.folder, name + ".orig");
            FileContent copy;
            // With no parts and tailFrom at 0, the tail is the entire original, copied without
            // being read into memory first where the kernel can do it.
            copy.tailOf = t.path;
            seam_.WriteFile(t.backup, copy);
            seam_.CopyAttributes(t.path, t.backup);
            seam_.Flush(t.backup);
        }
    }
}

void FileReplacement::Commit() {
    for (const Target& t : targets_) {
        // Checked for all targets before anything is touched. It is a logic_error, not an Error,
        // so ActionMessage words it as an internal error.
        if (!t.staged) throw std::logic_error("a file was committed before it was staged");
    }
    // Outside the try blocks below, because a failure here needs no rollback: no target has been
    // renamed yet, and the destructor removes the temporary files and the backups made so far.
    BackUp();
    for (Target& t : targets_) {
        try {
            seam_.Rename(t.temp, t.path);
        } catch (const Error& e) {
            // RollBack always throws, so the lines after the catch run only when the rename
            // succeeded. The target that failed still has `replaced` false and is left alone by
            // the rollback.
            RollBack(e.what());
        }
        // The temporary name no longer exists after the rename, so there is nothing left for
        // CleanUp to remove.
        t.temp.clear();
        t.replaced = true;
    }
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        bool seen = false;
        // Each folder is flushed once: for targets in folders A, B and A, the third finds the
        // first and is skipped.
        for (std::size_t j = 0; j < i; ++j) seen = seen || targets_[j].folder == targets_[i].folder;
        if (seen) continue;
        try {
            seam_.FlushFolder(targets_[i].folder);
        } catch (const Error& e) {
            // Every target has its new content by now, but the backups still exist, so all of them
            // can go back.
            RollBack(e.what());
        }
    }
    // The point of no return: without the backups nothing can be rolled back. A backup that cannot
    // be removed is passed over, and the commit still counts as successful.
    CleanUp();  // the backups
}

// Puts back every original replaced so far; reports what could not be put back.
void FileReplacement::RollBack(const std::string& reason) {
    std::string failures;  // what went wrong putting originals back
    std::string keptAs;    // where the originals that could not be put back are
    for (Target& t : targets_) {
        if (!t.replaced) continue;
        // Each target has its own try, so one that cannot be put back does not stop the others
        // from being restored.
        try {
            if (t.existed) {
                // Moves the original back over the new content in one step and uses up the backup
                // name, which is why it is cleared next.
                seam_.Rename(t.backup, t.path);
                t.backup.clear();
            } else {
                // There was no original, so undoing the replacement means removing the new file.
                seam_.Remove(t.path);
            }
            t.replaced = false;
        } catch (const Error& e) {
            failures += (failures.empty() ? "" : "; ") + std::string(e.what());
            if (t.existed) {
                keptAs += (keptAs.empty() ? "the original of " : ", the original of ") + Quoted(t.path.string()) +
                          " is kept as " + Quoted(t.backup.string());
            }
            t.backup.clear();  // keep it: it is the only copy of the original
        }
    }
    // Makes the restored names durable where possible. A failure here is dropped so that it does
    // not hide the one that caused the rollback.
    for (const Target& t : targets_) {
        try {
            seam_.FlushFolder(t.folder);
        } catch (const Error&) {
        }
    }
    // Removes the temporary files not yet renamed and the backups of targets never replaced.
    // Backups kept after a failed restore had their paths cleared above and stay on disk.
    CleanUp();
    // Everything is as it was, so Kept() stays empty and ActionMessage uses the action's own
    // sentence on what was kept.
    if (failures.empty()) throw IoError(reason);
    std::string kept = "Not every file could be put back";
    // keptAs is empty when the only failures were new files that could not be removed; there is no
    // original to point to then, and the sentence just ends.
    kept += keptAs.empty() ? std::string(".") : ": " + keptAs + ".";
    throw IoError(reason + ", and putting the originals back failed as well: " + failures,
                  std::move(kept));
}

}  // namespace platform
