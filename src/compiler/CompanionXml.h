#pragma once
// The companion XML update: offsets at and after the insertion point move by the inserted
// length, every scripts-list entry is set to what Build wrote into the meta file, and an entry
// is appended when there is none. Works on a loaded document; saving is the caller's.
#include <cstdint>
#include <string_view>

#include "platform/Xml.h"

namespace compiler {

// Refuses (RefusedError, naming the entry) a document without a root element, a Location or
// Translation without text, and a value that would move to something other than a whole
// number from 0 to 0xFFFFFFFF. The document may be half-updated then; discard it. fileName,
// when given, is named in those messages.
void UpdateScnrXml(platform::XmlDocument& doc, int32_t insertedLength, int32_t insertOffset,
                   int32_t addedChunks, std::string_view fileName = {});

}  // namespace compiler
