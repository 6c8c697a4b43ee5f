#pragma once
// One 20-byte syntax record being composed, and the 32-bit wrap-around arithmetic of node
// numbers. Every field is little-endian; a 16-bit field takes the low 16 bits of its number.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ByteOrder.h"
#include "scenario/MetaLayout.h"

namespace compiler {

// 32-bit two's complement sums and differences, without signed overflow.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A node reference with both halves 0xFFFF: no record.
inline constexpr int32_t kNoReference = -1;
// The upper half of a value field that carries no kid identity.
inline constexpr int32_t kNoKid = 0xFFFF;
// The engine identity of a record that no engine command made: fixed records, global values.
inline constexpr int32_t kNoEngineIdentity = -1;

class RecordBytes {
public:
    // Bytes that no field writes stay zero: the name node's identity half when its command has
    // no arguments, and a global value node's identity half when no sibling follows.
    RecordBytes() { bytes_.fill(0); }

    RecordBytes& Put16(uint32_t offset, int32_t value) {
        platform::StoreBytes(&bytes_[offset], static_cast<uint16_t>(value));
        return *this;
    }
    RecordBytes& Put32(uint32_t offset, int32_t value) {
        platform::StoreBytes(&bytes_[offset], static_cast<uint32_t>(value));
        return *this;
    }
    RecordBytes& PutFloat(uint32_t offset, float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Put32(offset, static_cast<int32_t>(bits));
    }

    std::string_view View() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

private:
    std::array<uint8_t, scenario::layout::kSyntaxRecordSize> bytes_;
};

}  // namespace compiler
