#pragma once
// Helpers for the compile tests: hex texts of byte runs and a scenario state as a load leaves it.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "scenario/ScenarioState.h"

namespace compiletest {

// "77 E3 02 ..." for a run of bytes.
inline std::string HexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        if (!out.empty()) {
            out += ' ';
        }
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The bytes of a hex literal; blanks are ignored.
inline std::string BytesOf(std::string_view hex) {
    std::string out;
    int high = -1;
    for (const char ch : hex) {
        if (std::isspace(static_cast<unsigned char>(ch))) {
            continue;
        }
        const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                                                                    : std::toupper(ch) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

// Normalises a hex literal to the form HexOf gives.
inline std::string Hex(std::string_view literal) { return HexOf(BytesOf(literal)); }

// The 20 bytes of record `slot` of a syntax buffer, as hex.
inline std::string RecordHex(const platform::MemoryBlock& block, std::size_t slot) {
    return HexOf(block.Bytes().substr(slot * 20, 20));
}

// A scenario state as a load of a meta file without script texts leaves it.
inline scenario::ScenarioState LoadedState() {
    scenario::ScenarioState state;
    state.ScnrMeta = platform::FolderItem("/nonexistent/test.scnr.meta");
    state.ScnrXml = platform::FolderItem("/nonexistent/test.scnr.xml");
    state.ScriptTableSize = 0x400;
    state.LengthIntoStrings = 0;
    return state;
}

}  // namespace compiletest
