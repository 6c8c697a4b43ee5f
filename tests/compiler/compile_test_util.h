#pragma once
// Helpers for the compile tests: hex texts of literals and records, and a scenario state as a
// load leaves it.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "scenario/ScenarioState.h"
#include "support/Bytes.h"

namespace compiletest {

// Normalises a hex literal to the form HexOf gives.
inline std::string Hex(std::string_view literal) {
    return testsupport::HexOf(testsupport::Hex(std::string(literal)));
}

// The 20 bytes of record `slot` of a syntax buffer, as hex.
inline std::string RecordHex(const platform::MemoryBlock& block, std::size_t slot) {
    return testsupport::HexOf(block.Bytes().substr(slot * 20, 20));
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
