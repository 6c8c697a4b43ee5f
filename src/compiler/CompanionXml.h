#pragma once
// The companion XML update: offsets at and after the insertion point move by the inserted
// length, every scripts-list entry is set to what Build wrote into the meta file, and an entry
// is appended when there is none. One pass of the parser over the file's bytes finds where the
// texts to change lie; the new file is those bytes with only these texts changed and the
// missing fields or entry inserted. Everything else stays byte for byte.
#include <cstdint>
#include <functional>
#include <string_view>

namespace compiler {

// Makes the companion XML's new bytes from the bytes read, handing them to `write` in order as
// they become final during the one pass (runs of up to about 1 MiB), so that they can be
// written while the pass goes on. Refuses (RefusedError, naming the file, the field and
// its line and column) a document that is not well-formed or declares an entity, a Location or
// Translation without text, a field the update reads whose text is interrupted by other markup,
// and a value that would move to something other than a whole number from 0 to 0xFFFFFFFF.
// fileName is the name the messages give. After a refusal, what was handed over is to be
// discarded.
void UpdateScnrXml(std::string_view bytes, int32_t insertedLength, int32_t insertOffset,
                   int32_t addedChunks, std::string_view fileName,
                   const std::function<void(std::string_view)>& write);

}  // namespace compiler
