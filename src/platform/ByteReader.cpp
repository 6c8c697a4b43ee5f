#include "platform/ByteReader.h"

#include <bit>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

namespace {

std::string HexOffset(uint64_t v) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), kDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

}  // namespace

bool ByteReader::Contains(uint64_t offset, uint64_t size) const {
    return offset >= base_ && offset - base_ <= bytes_.size() && size <= bytes_.size() - (offset - base_);
}

const unsigned char* ByteReader::At(uint64_t offset, uint64_t size) {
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
    const auto v = little_ ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                           : static_cast<uint16_t>((p[0] << 8) | p[1]);
    return static_cast<int16_t>(v);
}

int32_t ByteReader::Int32(uint64_t offset) {
    const unsigned char* p = At(offset, 4);
    if (!p) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[little_ ? i : 3 - i]) << (8 * i);
    return static_cast<int32_t>(v);
}

float ByteReader::Single(uint64_t offset) {
    return std::bit_cast<float>(Int32(offset));  // a failed read gives the bits 0: 0.0f
}

std::string_view ByteReader::ZeroTerminated(uint64_t offset) {
    const unsigned char* p = At(offset, 1);
    if (!p) return {};
    const std::size_t left = bytes_.size() - static_cast<std::size_t>(offset - base_);
    const void* zero = std::memchr(p, 0, left);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : left;
    return {reinterpret_cast<const char*>(p), n};
}

void ByteReader::ThrowIfFailed(const std::string& context) const {
    if (!failed_) return;
    throw OutOfBoundsError(context + ": a read of " + std::to_string(failedSize_) +
                           " byte(s) at offset " + HexOffset(failedOffset_) +
                           " lies outside the bytes from " + HexOffset(base_) + " to " +
                           HexOffset(End()));
}

}  // namespace platform
