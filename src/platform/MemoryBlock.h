#pragma once
// A growable block of bytes with typed reads and writes at byte offsets.
// Every access is checked: outside the block raises OutOfBoundsError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MemoryBlock {
public:
    MemoryBlock() = default;
    explicit MemoryBlock(std::size_t size);

    std::size_t Size() const { return bytes_.size(); }
    // Growing keeps the bytes already there; new bytes are zero.
    void SetSize(std::size_t size);

    bool LittleEndian() const { return littleEndian_; }
    void SetLittleEndian(bool little) { littleEndian_ = little; }

    int16_t Int16Value(std::size_t offset) const;
    void SetInt16Value(std::size_t offset, int16_t value);
    int32_t Int32Value(std::size_t offset) const;
    void SetInt32Value(std::size_t offset, int32_t value);

    // Writes a run of bytes at offset; the run must lie inside the block.
    void SetBytes(std::size_t offset, std::string_view bytes);
    // Appends a run of bytes at the end, growing the block.
    void Append(std::string_view bytes);

    std::string_view Bytes() const;  // the whole block as a run of bytes

    bool operator==(const MemoryBlock& other) const = default;

private:
    void Check(std::size_t offset, std::size_t width) const;
    // A checked field of the block's byte order.
    template <typename U>
    U Load(std::size_t offset) const;
    template <typename U>
    void Store(std::size_t offset, U value);

    std::vector<uint8_t> bytes_;
    bool littleEndian_ = true;
};

}  // namespace platform
