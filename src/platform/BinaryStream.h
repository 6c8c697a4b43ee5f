#pragma once
// A binary stream over a file or over a byte buffer: 64-bit position, little-endian switch,
// typed reads and writes. A read past the end raises OutOfBoundsError naming the position.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class MemoryBlock;

class BinaryStream {
public:
    // Opens a file; raises IoError with the file's name and the system's reason on failure.
    static BinaryStream OpenFile(const std::filesystem::path& path, bool writable);
    // A stream over a byte buffer; writes past its end grow the buffer.
    explicit BinaryStream(MemoryBlock& block);

    BinaryStream(BinaryStream&&) noexcept;
    BinaryStream& operator=(BinaryStream&&) noexcept;
    ~BinaryStream();

    void SetLittleEndian(bool little) { littleEndian_ = little; }
    bool LittleEndian() const { return littleEndian_; }

    uint64_t Position() const { return position_; }
    void SetPosition(uint64_t position) { position_ = position; }
    uint64_t Length() const;

    int8_t ReadInt8();
    int16_t ReadInt16();
    int32_t ReadInt32();
    float ReadSingle();
    std::string Read(std::size_t count);  // exactly count bytes, or OutOfBoundsError

    void WriteInt8(int8_t value);
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    void WriteSingle(float value);
    void Write(std::string_view bytes);

    void Close();

    class Backend;  // file or memory; defined in the implementation

private:
    explicit BinaryStream(std::unique_ptr<Backend> backend);
    void ReadRaw(void* out, std::size_t count);
    [[noreturn]] void ThrowPastEnd(std::size_t count) const;
    void WriteRaw(const void* in, std::size_t count);

    std::unique_ptr<Backend> backend_;
    uint64_t position_ = 0;
    bool littleEndian_ = true;
};

}  // namespace platform
