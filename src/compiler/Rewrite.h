#pragma once
// The meta file rewrite: from the bytes read, the positions the load took and what Compile
// produced, the new bytes of the meta file. A pure function; nothing is written here.
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/Compile.h"
#include "scenario/ScenarioState.h"

namespace compiler {

struct MetaRewrite {
    std::string Meta;            // the whole new file
    int32_t InsertOffset = 0;    // the old end of the script string data
    int32_t InsertedLength = 0;  // 92 x n + L + pad: what the file grows by
    int32_t AddedChunks = 0;     // n, the scripts this Build wrote
};

// Refuses (RefusedError) a file too short for the main-block fields Build reads and writes,
// naming its size and the size needed; then (asking for a new load) when those fields no longer
// hold what the state says, or the anchor count is now below 1.
void CheckLoadedPositions(const scenario::ScenarioState& state, std::string_view meta);

// Refuses (RefusedError, naming the numbers) unless every write lands where it belongs: the
// syntax head and records after the main block, before the script string data and inside the
// syntax data area, and the insertion point within the file. Computed in 64 bits.
void CheckRewritePreconditions(const scenario::ScenarioState& state, const CompileResult& result,
                               uint64_t fileLength);

// Runs both checks, then lays out the new file: fields, head, records, texts, trailer, pad,
// header records and the saved tail. Every byte not written is carried over. The old bytes are
// taken over and rewritten in place (pass them with std::move to spare a copy).
MetaRewrite RewriteMeta(std::string meta, const scenario::ScenarioState& state,
                        const CompileResult& result);

}  // namespace compiler
