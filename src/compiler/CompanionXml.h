#pragma once
// The companion XML update: offsets at and after the insertion point move by the inserted
// length, every scripts-list entry is set to what Build wrote into the meta file, and an entry
// is appended when there is none. One pass of the parser over the file's bytes records where
// the texts to change lie; the new file is those bytes with only these texts changed and the
// missing fields or entry inserted. Everything else stays byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

namespace compiler {

// Returns the companion XML's new bytes. Refuses (RefusedError, naming the file, the field and
// its line and column) a document that is not well-formed or declares an entity, a Location or
// Translation without text, a field the update reads whose text is interrupted by other markup,
// and a value that would move to something other than a whole number from 0 to 0xFFFFFFFF.
// fileName is the name the messages give.
std::string UpdateScnrXml(std::string_view bytes, int32_t insertedLength, int32_t insertOffset,
                          int32_t addedChunks, std::string_view fileName);

}  // namespace compiler
