#pragma once
// Byte helpers the tests share: little-endian fields written here on their own (so that a slip
// in the tool's codec shows), hex literals both ways, and memory blocks that hold given bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/MemoryBlock.h"

namespace testsupport {

// The little-endian bytes of a 16- or 32-bit field.
std::string Le16(uint16_t value);
std::string Le32(uint32_t value);
// Little-endian patches of a run of bytes, such as a built file's fields that a spec does not
// set (a hostile count).
void Put16(std::string& bytes, uint32_t at, uint16_t value);
void Put32(std::string& bytes, uint32_t at, uint32_t value);

// "77 E3 02 00" -> bytes; blanks are ignored.
std::string Hex(const std::string& spaced);
// Bytes -> "77 E3 02 00".
std::string HexOf(std::string_view bytes);

// A memory block that holds these bytes.
platform::MemoryBlock BlockOf(std::string_view bytes);

}  // namespace testsupport
