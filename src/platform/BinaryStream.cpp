/*
 * Moves typed values and raw byte runs between a caller and either a regular file or a memory
 * block, at one position shared by reads and writes. Each typed call packs or unpacks a small byte
 * array in the chosen byte order and goes through ReadRaw or WriteRaw, which pass the position to
 * the backend and advance it only once the backend has succeeded. Backends keep no position of
 * their own, so moving around costs no system call and seeking past the end is noticed only at the
 * next read. Closing drops the backend, and its absence is what marks a stream as closed.
 */
#include "platform/BinaryStream.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/MemoryBlock.h"

namespace platform {

// The storage side of a stream. A read may come back short, and the stream turns that into an
// error; a write either stores all its bytes or throws.
class BinaryStream::Backend {
public:
    virtual ~Backend() = default;
    virtual uint64_t Length() const = 0;
    // Reads up to count bytes at position; returns how many were read.
    virtual std::size_t ReadAt(uint64_t position, void* out, std::size_t count) = 0;
    virtual void WriteAt(uint64_t position, const void* in, std::size_t count) = 0;
    virtual void Close() = 0;
    virtual std::string Describe() const = 0;  // "the file ..." or "the memory block"
};

namespace {

// Owns one file descriptor; fd_ is -1 once closed, and CheckOpen tests for that before the length,
// read and write calls.
class FileBackend final : public BinaryStream::Backend {
public:
    FileBackend(std::filesystem::path path, bool writable) : path_(std::move(path)), writable_(writable) {
        // A signal can interrupt open before it finishes, so EINTR means try again, not failure.
        do {
            fd_ = ::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            // errno is copied first because building the message may allocate and change it.
            const int error = errno;
            throw IoError("cannot open the file \"" + path_.string() + "\"" +
                          (writable ? " for writing" : "") + ": " + SystemReason(error));
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd_);
            fd_ = -1;
            throw IoError("cannot open the file \"" + path_.string() + "\": " +
                          (error ? SystemReason(error) : std::string("it is not a regular file")));
        }
    }
    // A close error is dropped here, since a destructor must not throw; a caller who needs to hear
    // of it calls Close first.
    ~FileBackend() override {
        if (fd_ >= 0) ::close(fd_);
    }

    uint64_t Length() const override {
        CheckOpen();
        struct stat st {};
        if (::fstat(fd_, &st) != 0) Fail("read the length of", errno);
        return static_cast<uint64_t>(st.st_size);
    }

    // Loops because pread may deliver fewer bytes than asked for. It takes an explicit offset and
    // leaves the descriptor's own offset alone.
    std::size_t ReadAt(uint64_t position, void* out, std::size_t count) override {
        CheckOpen();
        std::size_t done = 0;
        while (done < count) {
            // An offset that off_t cannot hold would turn negative in the cast below, so it is
            // treated as lying past the end and the read stays short.
            if (position + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) break;
            const ssize_t n = ::pread(fd_, static_cast<char*>(out) + done, count - done,
                                      static_cast<off_t>(position + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("read", errno);
            }
            // Zero bytes means the end of the file; the count so far is returned and ReadRaw
            // decides that it is too few.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    void WriteAt(uint64_t position, const void* in, std::size_t count) override {
        CheckOpen();
        if (!writable_) {
            throw IoError("cannot write to the file \"" + path_.string() + "\": it is open read-only");
        }
        std::size_t done = 0;
        while (done < count) {
            // pwrite may also store only part of the run, so the next round continues after the
            // bytes already written.
            const ssize_t n = ::pwrite(fd_, static_cast<const char*>(in) + done, count - done,
                                       static_cast<off_t>(position + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("write", errno);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // A second call does nothing. The descriptor is forgotten before close runs, so even if that
    // fails the destructor will not close the same number again, which by then could belong to
    // another file.
    void Close() override {
        if (fd_ < 0) return;
        const int fd = fd_;
        fd_ = -1;
        // Delayed write errors can surface at close, so they are reported for a writable file;
        // after mere reading there is no data to lose.
        if (::close(fd) != 0 && writable_) Fail("close", errno);
    }

    std::string Describe() const override { return "the file \"" + path_.string() + "\""; }

private:
    void CheckOpen() const {
        if (fd_ < 0) throw IoError("the file \"" + path_.string() + "\" is closed");
    }
    [[noreturn]] void Fail(const char* what, int error) const {
        throw IoError("cannot " + std::string(what) + " the file \"" + path_.string() + "\": " +
                      SystemReason(error));
    }

    std::filesystem::path path_;
    bool writable_;
    int fd_ = -1;
};

// Works directly on a block it does not own: the block must outlive the stream, and writes are
// visible in it at once.
class MemoryBackend final : public BinaryStream::Backend {
public:
    explicit MemoryBackend(MemoryBlock& block) : block_(&block) {}

    uint64_t Length() const override { return Block().Size(); }

    std::size_t ReadAt(uint64_t position, void* out, std::size_t count) override {
        const std::string_view bytes = Block().Bytes();
        // Returning early keeps the subtraction below from wrapping. With 10 bytes, position 8 and
        // count 4, the minimum of 4 and 2 gives a short read of 2.
        if (position >= bytes.size()) return 0;
        const std::size_t n = std::min<uint64_t>(count, bytes.size() - position);
        std::memcpy(out, bytes.data() + position, n);
        return n;
    }

    void WriteAt(uint64_t position, const void* in, std::size_t count) override {
        MemoryBlock& block = Block();
        // Tested by subtraction, because position + count could itself wrap and look like a small,
        // valid end.
        if (position > std::numeric_limits<std::size_t>::max() - count) {
            throw OutOfBoundsError("a write of " + std::to_string(count) + " bytes at position " +
                                   std::to_string(position) + " does not fit in a memory block");
        }
        const std::size_t end = static_cast<std::size_t>(position) + count;
        // The block only ever grows here. Writing 2 bytes at position 6 of a 4-byte block makes it
        // 8 long, with bytes 4 and 5 left as a zero gap.
        if (end > block.Size()) block.SetSize(end);  // new bytes are zero
        block.SetBytes(static_cast<std::size_t>(position),
                       std::string_view(static_cast<const char*>(in), count));
    }

    void Close() override { block_ = nullptr; }

    std::string Describe() const override { return "the memory block"; }

private:
    // Every access passes through here, so a closed backend throws instead of following a null
    // pointer.
    MemoryBlock& Block() const {
        if (!block_) throw IoError("the stream over a memory block is closed");
        return *block_;
    }
    MemoryBlock* block_;
};

}  // namespace

BinaryStream::BinaryStream(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

BinaryStream BinaryStream::OpenFile(const std::filesystem::path& path, bool writable) {
    return BinaryStream(std::make_unique<FileBackend>(path, writable));
}

BinaryStream::BinaryStream(MemoryBlock& block) : backend_(std::make_unique<MemoryBackend>(block)) {}

BinaryStream::BinaryStream(BinaryStream&&) noexcept = default;
BinaryStream& BinaryStream::operator=(BinaryStream&&) noexcept = default;
BinaryStream::~BinaryStream() = default;

uint64_t BinaryStream::Length() const {
    if (!backend_) throw IoError("the stream is closed");
    return backend_->Length();
}

// All or nothing for the caller: a short read becomes OutOfBoundsError. A count of 0 skips the
// backend and succeeds even when the position is past the end.
void BinaryStream::ReadRaw(void* out, std::size_t count) {
    if (!backend_) throw IoError("the stream is closed");
    // One read call; the length is asked for only to word the error.
    const std::size_t got = count > 0 ? backend_->ReadAt(position_, out, count) : 0;
    if (got != count) ThrowPastEnd(count);
    position_ += count;  // a failed read leaves the position where it was
}

void BinaryStream::ThrowPastEnd(std::size_t count) const {
    throw OutOfBoundsError("a read of " + std::to_string(count) + " byte(s) at position " +
                           std::to_string(position_) + " is past the end of " +
                           backend_->Describe() + " (length " +
                           std::to_string(backend_->Length()) + ")");
}

void BinaryStream::WriteRaw(const void* in, std::size_t count) {
    if (!backend_) throw IoError("the stream is closed");
    backend_->WriteAt(position_, in, count);
    position_ += count;
}

int8_t BinaryStream::ReadInt8() {
    unsigned char b[1];
    ReadRaw(b, 1);
    return static_cast<int8_t>(b[0]);
}

// The bytes are joined as an unsigned number and then cast, so the sign comes from the top bit.
// Bytes 34 12 read as 0x1234 in little-endian order and as 0x3412 in big-endian order.
int16_t BinaryStream::ReadInt16() {
    unsigned char b[2];
    ReadRaw(b, 2);
    return static_cast<int16_t>(LoadBytes<uint16_t>(b, littleEndian_));
}

int32_t BinaryStream::ReadInt32() {
    unsigned char b[4];
    ReadRaw(b, 4);
    return static_cast<int32_t>(LoadBytes<uint32_t>(b, littleEndian_));
}

// The four bytes are taken as an integer in the stream's byte order and its bits reinterpreted,
// with no numeric conversion.
float BinaryStream::ReadSingle() {
    unsigned char b[4];
    ReadRaw(b, 4);
    return std::bit_cast<float>(LoadBytes<uint32_t>(b, littleEndian_));
}

std::string BinaryStream::Read(std::size_t count) {
    if (!backend_) throw IoError("the stream is closed");
    // A large count is checked against the length before anything is allocated.
    constexpr std::size_t kCheckFirst = 1 << 16;
    if (count > kCheckFirst) {
        const uint64_t length = backend_->Length();
        // The first test guarantees that length - position_ cannot wrap. At position 90,000 of
        // 100,000 bytes, a count of 70,000 exceeds the 10,000 left and throws before any
        // allocation.
        if (position_ > length || count > length - position_) ThrowPastEnd(count);
    }
    std::string out(count, '\0');
    ReadRaw(out.data(), count);
    return out;
}

void BinaryStream::WriteInt8(int8_t value) {
    const auto b = static_cast<unsigned char>(value);
    WriteRaw(&b, 1);
}

void BinaryStream::WriteInt16(int16_t value) {
    unsigned char b[2];
    StoreBytes(b, static_cast<uint16_t>(value), littleEndian_);
    WriteRaw(b, 2);
}

void BinaryStream::WriteInt32(int32_t value) {
    unsigned char b[4];
    StoreBytes(b, static_cast<uint32_t>(value), littleEndian_);
    WriteRaw(b, 4);
}

void BinaryStream::WriteSingle(float value) {
    unsigned char b[4];
    StoreBytes(b, std::bit_cast<uint32_t>(value), littleEndian_);
    WriteRaw(b, 4);
}

void BinaryStream::Write(std::string_view bytes) {
    // An empty run never reaches the backend, so it cannot grow a block even when the position
    // lies past its end.
    if (!bytes.empty()) WriteRaw(bytes.data(), bytes.size());
}

void BinaryStream::Close() {
    if (!backend_) return;
    // The backend is moved out first, so the stream counts as closed even if the backend's Close
    // throws.
    std::unique_ptr<Backend> backend = std::move(backend_);
    backend->Close();
}

}  // namespace platform
