#pragma once
// The first half of Build: compiling the script-command XML into syntax records, texts and
// script header records. Works on copies; the state is changed only when the whole Build has
// succeeded (see Build.h).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/MemoryBlock.h"
#include "scenario/ScenarioState.h"

namespace compiler {

struct CompileResult {
    platform::MemoryBlock SyntaxBlock;   // every record of this Build, slot 0 first
    platform::MemoryBlock StrBlock;      // "begin" and the texts the records name
    int32_t LengthIntoStrings = 0;       // L after this Build's texts
    int32_t CurrentSyntaxNumber = 0;     // Cur after this Build
    int32_t RealSyn = 0;
    std::vector<platform::MemoryBlock> HeaderRecords;  // one 92-byte record per script
};

// Refuses (RefusedError, MalformedXmlError) without touching the state: no scenario loaded, the
// build precondition not met, malformed or too deeply nested Input, a name over 31 bytes, more
// records than the identities can number.
CompileResult Compile(const scenario::ScenarioState& state, std::string_view input);

}  // namespace compiler
