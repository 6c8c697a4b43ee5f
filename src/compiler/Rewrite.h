#pragma once
// The meta file rewrite: from the file's first bytes, the positions the load took and what
// Compile produced, the new bytes of the meta file up to the end of what Build inserts; the old
// file's bytes from the insertion point on follow them unchanged (the saved tail). A pure
// function; nothing is read or written here.
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/Compile.h"
#include "scenario/ScenarioState.h"

namespace compiler {

// Where Build inserts and how much: known from the state and the compile alone, before the meta
// file is read, so that the companion XML's update need not wait for it.
struct Insertion {
    int32_t InsertOffset = 0;    // the old end of the script string data
    int32_t InsertedLength = 0;  // 92 x n + L + pad: what the file grows by
    int32_t AddedChunks = 0;     // n, the scripts this Build wrote
};
Insertion InsertionOf(const scenario::ScenarioState& state, const CompileResult& result);

struct MetaRewrite {
    Insertion at;
    std::string Head;  // the new file up to InsertOffset + InsertedLength
};

// How many of the meta file's first bytes RewriteMeta reads: the main block's fields and
// everything before the script string data, as far as the file reaches.
uint64_t HeadLength(const scenario::ScenarioState& state, uint64_t fileLength);

// Refuses (RefusedError) a file too short for the main-block fields Build reads and writes,
// naming its size and the size needed; then (asking for a new load) when those fields no longer
// hold what the state says, or the anchor count is now below 1.
void CheckLoadedPositions(const scenario::ScenarioState& state, std::string_view head,
                          uint64_t fileLength);

// Refuses (RefusedError, naming the numbers) unless every write lands where it belongs: the
// syntax head and records after the main block, before the script string data and inside the
// syntax data area, and the insertion point within the file. Computed in 64 bits.
void CheckRewritePreconditions(const scenario::ScenarioState& state, const CompileResult& result,
                               uint64_t fileLength);

// Runs both checks, then lays out the new head: the bytes before the script string data with
// their fields, syntax head and records rewritten, then texts, trailer, pad and header records.
// Every byte not written is carried over. `head` holds the file's first HeadLength bytes and is
// taken over (pass it with std::move to spare a copy). Refuses a head shorter than that: the
// file changed while it was read.
MetaRewrite RewriteMeta(std::string head, uint64_t fileLength, const scenario::ScenarioState& state,
                        const CompileResult& result);

}  // namespace compiler
