/*
 * Decodes numbers and zero-terminated texts from bytes in memory, addressed by their offsets in a
 * larger whole. Every read goes through At, which checks the range and turns an offset into a
 * pointer. After the first failure At refuses all further reads, so callers may decode a whole run
 * and call ThrowIfFailed once before trusting the values.
 */
#include "platform/ByteReader.h"

#include <bit>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"

namespace platform {

bool ByteReader::Contains(uint64_t offset, uint64_t size) const {
    // Each test protects the subtraction in the next from wrapping. With base 100 and 10 bytes,
    // offset 108 has 2 left, so size 2 fits and size 3 does not.
    return offset >= base_ && offset - base_ <= bytes_.size() && size <= bytes_.size() - (offset - base_);
}

const unsigned char* ByteReader::At(uint64_t offset, uint64_t size) {
    // Later failures return before the fields below are set, so the error describes the first bad
    // read.
    if (failed_) return nullptr;
    if (!Contains(offset, size)) {
        failed_ = true;
        failedOffset_ = offset;
        failedSize_ = size;
        return nullptr;
    }
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + (offset - base_);
}

uint8_t ByteReader::UInt8(uint64_t offset) {
    const unsigned char* p = At(offset, 1);
    return p ? p[0] : 0;
}

int16_t ByteReader::Int16(uint64_t offset) {
    const unsigned char* p = At(offset, 2);
    if (!p) return 0;
    return static_cast<int16_t>(LoadBytes<uint16_t>(p, little_));
}

int32_t ByteReader::Int32(uint64_t offset) {
    const unsigned char* p = At(offset, 4);
    if (!p) return 0;
    return static_cast<int32_t>(LoadBytes<uint32_t>(p, little_));
}

float ByteReader::Single(uint64_t offset) {
    return std::bit_cast<float>(Int32(offset));  // a failed read gives the bits 0: 0.0f
}

// The result points into the viewed bytes without copying, so it is valid only as long as they
// are. A zero at offset itself gives an empty text without a failure; ThrowIfFailed tells the two
// cases apart.
std::string_view ByteReader::ZeroTerminated(uint64_t offset) {
    const unsigned char* p = At(offset, 1);
    if (!p) return {};
    // Bounds the search to the bytes from offset to the end of the view.
    const std::size_t left = bytes_.size() - static_cast<std::size_t>(offset - base_);
    const void* zero = std::memchr(p, 0, left);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : left;
    return {reinterpret_cast<const char*>(p), n};
}

void ByteReader::ThrowIfFailed(const std::string& context) const {
    if (!failed_) return;
    throw OutOfBoundsError(context + ": a read of " + std::to_string(failedSize_) +
                           " byte(s) at offset " + HexText(static_cast<int64_t>(failedOffset_)) +
                           " lies outside the bytes from " + HexText(static_cast<int64_t>(base_)) +
                           " to " + HexText(static_cast<int64_t>(End())));
}

}  // namespace platform
