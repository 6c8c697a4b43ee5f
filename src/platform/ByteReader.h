#pragma once
// A checked, non-owning view of bytes read at offsets, for reading a file's regions once they
// are in memory. The error is sticky: a read outside the view returns 0 (or an empty text),
// records the first failing offset and leaves later reads failing too, so a long run of reads
// is checked once at the end.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class ByteReader {
public:
    // base is the offset that bytes[0] has in the whole (a file region read at base).
    explicit ByteReader(std::string_view bytes, uint64_t base = 0, bool littleEndian = true)
        : bytes_(bytes), base_(base), little_(littleEndian) {}

    uint64_t Begin() const { return base_; }
    uint64_t End() const { return base_ + bytes_.size(); }
    // Whether [offset, offset + size) lies inside the view, without wrap-around.
    bool Contains(uint64_t offset, uint64_t size) const;

    uint8_t UInt8(uint64_t offset);
    int16_t Int16(uint64_t offset);
    int32_t Int32(uint64_t offset);
    float Single(uint64_t offset);
    // The bytes from offset up to, not including, the first zero byte, or up to the end of the
    // view when there is none. Only the first byte must lie inside.
    std::string_view ZeroTerminated(uint64_t offset);

    bool Ok() const { return !failed_; }
    uint64_t FailedOffset() const { return failedOffset_; }
    uint64_t FailedSize() const { return failedSize_; }
    // Raises OutOfBoundsError "<context>: a read of N byte(s) at offset X lies outside ..." when
    // a read has failed.
    void ThrowIfFailed(const std::string& context) const;

private:
    const unsigned char* At(uint64_t offset, uint64_t size);

    std::string_view bytes_;
    uint64_t base_;
    bool little_;
    bool failed_ = false;
    uint64_t failedOffset_ = 0;
    uint64_t failedSize_ = 0;
};

}  // namespace platform
