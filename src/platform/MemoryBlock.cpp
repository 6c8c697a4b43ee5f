// The byte buffer: checked fields at offsets, zero growth.
#include "platform/MemoryBlock.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Errors.h"

namespace platform {

// Holds raw bytes in one vector and reads or writes fields at caller-given offsets. Each typed
// accessor goes through Load or Store, which check the range first and then convert by the block's
// current byte order. Changing that order leaves the stored bytes as they are and affects later
// accesses only.
MemoryBlock::MemoryBlock(std::size_t size) : bytes_(size, 0) {}

void MemoryBlock::SetSize(std::size_t size) { bytes_.resize(size, 0); }

// With 8 bytes, a 4-byte access at 6 throws, since 4 exceeds the remaining 2. Width 0 at offset 8
// passes.
void MemoryBlock::Check(std::size_t offset, std::size_t width) const {
    // Written so that a huge offset cannot wrap around.
    if (offset > bytes_.size() || width > bytes_.size() - offset) {
        throw OutOfBoundsError("an access of " + std::to_string(width) + " byte(s) at offset " +
                               std::to_string(offset) + " lies outside the memory block of " +
                               std::to_string(bytes_.size()) + " bytes");
    }
}

template <typename U>
U MemoryBlock::Load(std::size_t offset) const {
    // Must come before bytes_[offset], which does no range check of its own.
    Check(offset, sizeof(U));
    return LoadBytes<U>(&bytes_[offset], littleEndian_);
}

template <typename U>
void MemoryBlock::Store(std::size_t offset, U value) {
    Check(offset, sizeof(U));
    StoreBytes(&bytes_[offset], value, littleEndian_);
}

int16_t MemoryBlock::Int16Value(std::size_t offset) const {
    return static_cast<int16_t>(Load<uint16_t>(offset));
}

void MemoryBlock::SetInt16Value(std::size_t offset, int16_t value) {
    Store(offset, static_cast<uint16_t>(value));
}

int32_t MemoryBlock::Int32Value(std::size_t offset) const {
    return static_cast<int32_t>(Load<uint32_t>(offset));
}

void MemoryBlock::SetInt32Value(std::size_t offset, int32_t value) {
    Store(offset, static_cast<uint32_t>(value));
}

void MemoryBlock::SetBytes(std::size_t offset, std::string_view bytes) {
    Check(offset, bytes.size());
    // An empty run at the very end passes Check, but bytes_[offset] would then name no element.
    if (!bytes.empty()) {
        std::memcpy(&bytes_[offset], bytes.data(), bytes.size());
    }
}

void MemoryBlock::Append(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// The view borrows the block's storage, so growth through SetSize or Append can leave it dangling.
std::string_view MemoryBlock::Bytes() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
}

}  // namespace platform
