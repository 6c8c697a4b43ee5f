#include "platform/MemoryBlock.h"

#include <bit>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

namespace {

uint32_t Load(const uint8_t* p, std::size_t width, bool little) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = little ? i : width - 1 - i;
        v |= static_cast<uint32_t>(p[i]) << (8 * shift);
    }
    return v;
}

void Store(uint8_t* p, std::size_t width, bool little, uint32_t v) {
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = little ? i : width - 1 - i;
        p[i] = static_cast<uint8_t>(v >> (8 * shift));
    }
}

}  // namespace

MemoryBlock::MemoryBlock(std::size_t size) : bytes_(size, 0) {}

MemoryBlock MemoryBlock::FromBytes(std::string_view bytes) {
    MemoryBlock block;
    block.bytes_.assign(bytes.begin(), bytes.end());
    return block;
}

void MemoryBlock::SetSize(std::size_t size) { bytes_.resize(size, 0); }

void MemoryBlock::Check(std::size_t offset, std::size_t width) const {
    // Written so that a huge offset cannot wrap around.
    if (offset > bytes_.size() || width > bytes_.size() - offset) {
        throw OutOfBoundsError("an access of " + std::to_string(width) + " byte(s) at offset " +
                               std::to_string(offset) + " lies outside the memory block of " +
                               std::to_string(bytes_.size()) + " bytes");
    }
}

uint8_t MemoryBlock::UInt8Value(std::size_t offset) const {
    Check(offset, 1);
    return bytes_[offset];
}

void MemoryBlock::SetUInt8Value(std::size_t offset, uint8_t value) {
    Check(offset, 1);
    bytes_[offset] = value;
}

int16_t MemoryBlock::Int16Value(std::size_t offset) const {
    Check(offset, 2);
    return static_cast<int16_t>(static_cast<uint16_t>(Load(&bytes_[offset], 2, littleEndian_)));
}

void MemoryBlock::SetInt16Value(std::size_t offset, int16_t value) {
    Check(offset, 2);
    Store(&bytes_[offset], 2, littleEndian_, static_cast<uint16_t>(value));
}

int32_t MemoryBlock::Int32Value(std::size_t offset) const {
    Check(offset, 4);
    return static_cast<int32_t>(Load(&bytes_[offset], 4, littleEndian_));
}

void MemoryBlock::SetInt32Value(std::size_t offset, int32_t value) {
    Check(offset, 4);
    Store(&bytes_[offset], 4, littleEndian_, static_cast<uint32_t>(value));
}

float MemoryBlock::SingleValue(std::size_t offset) const {
    Check(offset, 4);
    return std::bit_cast<float>(Load(&bytes_[offset], 4, littleEndian_));
}

void MemoryBlock::SetSingleValue(std::size_t offset, float value) {
    Check(offset, 4);
    Store(&bytes_[offset], 4, littleEndian_, std::bit_cast<uint32_t>(value));
}

void MemoryBlock::SetBytes(std::size_t offset, std::string_view bytes) {
    Check(offset, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(&bytes_[offset], bytes.data(), bytes.size());
    }
}

void MemoryBlock::Append(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::string_view MemoryBlock::Bytes() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
}

}  // namespace platform
