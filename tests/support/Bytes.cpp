// Byte fields and hex texts for tests.
#include "support/Bytes.h"

#include <cctype>
#include <stdexcept>

namespace testsupport {

// Encodes integers low byte first, patches them into existing strings, and converts between bytes
// and hex text. The Put functions build on the Le functions, so the byte order is decided in one
// place. Nothing here keeps state between calls.
std::string Le16(uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(uint32_t value) {
    std::string b(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<char>(value >> (8 * i));
    return b;
}

// The field must lie wholly inside the string: one straddling the end would lengthen it, and a
// start past the end throws std::out_of_range.
void Put16(std::string& bytes, uint32_t at, uint16_t value) { bytes.replace(at, 2, Le16(value)); }

void Put32(std::string& bytes, uint32_t at, uint32_t value) { bytes.replace(at, 4, Le32(value)); }

std::string Hex(const std::string& spaced) {
    std::string bytes;
    // -1 means no digit is waiting. For "E3", high becomes 14, then 14 * 16 + 3 gives 227.
    int high = -1;
    for (const char c : spaced) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw std::invalid_argument("not a hex digit: " + std::string(1, c));
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in: " + spaced);
    return bytes;
}


std::string HexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        // Unsigned first, since a negative char would shift to a negative index.
        const auto b = static_cast<uint8_t>(ch);
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

platform::MemoryBlock BlockOf(std::string_view bytes) {
    platform::MemoryBlock block(bytes.size());
    block.SetBytes(0, bytes);
    return block;
}

}  // namespace testsupport
