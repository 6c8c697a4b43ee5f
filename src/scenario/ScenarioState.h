#pragma once
// The scenario state the main window owns: what a load took from the meta file, the node cache
// and index, and the build counters and buffers. Member initialisers are the field initial
// values and what the constructor sets; the Open event replaces SyntaxByIdent.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "scenario/Records.h"

namespace scenario {

// The identity that slot index 0 takes, and where Build's counter starts.
inline constexpr int32_t kIdentityStart = -7309;

struct ScenarioState {
    std::vector<Syntax> SyntaxCache;
    std::unordered_map<int32_t, int32_t> SyntaxByIdent;
    std::optional<platform::FolderItem> ScnrMeta;
    int32_t ScnrMagic = 0;
    std::optional<platform::FolderItem> ScnrXml;
    int32_t ScriptTable = 0;
    int32_t ScriptNode = 0;
    Reflexive GlobalsReflexive;
    Reflexive ScriptsReflexive;
    int32_t ScriptTableSize = 0;
    int32_t SyntaxDataSize = 0;
    std::vector<ScriptHeader> ScriptHeaderCache;
    std::vector<GlobalHeader> GlobalHeaderCache;
    std::unordered_map<std::string, int32_t> ScriptsByName;
    std::unordered_map<std::string, int32_t> GlobalsByName;
    int32_t LengthIntoStrings = 0;
    int32_t CurrentSyntaxNumber = kIdentityStart;
    platform::MemoryBlock SyntaxBlock;
    int32_t SyntaxCount = 0;
    int32_t OriganalSyntaxNumber = kIdentityStart;
    platform::MemoryBlock StrBlock;
    int32_t RealSyn = 0;

    bool operator==(const ScenarioState&) const = default;
};

}  // namespace scenario
