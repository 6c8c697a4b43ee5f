#pragma once
// The statement walker: the child nodes of a script element (or of any node) become syntax
// records in a working syntax buffer and texts in a working string buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/SyntaxRecord.h"
#include "platform/MemoryBlock.h"
#include "platform/Xml.h"

namespace compiler {

// The buffers and counters of one Build, copied from the scenario state and handed back to it
// only when the whole Build has succeeded.
struct BuildWork {
    // The buffers grow ahead of their use; Finish() cuts them to the bytes used.
    platform::MemoryBlock syntax;   // SyntaxBlock
    platform::MemoryBlock strings;  // StrBlock
    std::size_t syntaxUsed = 0;
    std::size_t stringsUsed = 0;
    int32_t length = 0;             // LengthIntoStrings
    int32_t realSyn = 0;            // RealSyn
    int32_t origin = 0;             // OriganalSyntaxNumber

    // The slot index of number x, as a 16-bit field takes it.
    int32_t Slot(int32_t x) const { return WrapSub(x, origin); }

    // Appends the text and a zero byte; returns the text offset the naming record holds.
    int32_t AppendText(std::string_view text);
    // Appends a record at the end of the syntax buffer; returns its first byte's position.
    std::size_t AppendRecord(const RecordBytes& record);
    // The link patch: the low 16 bits of c into the identity half at `position`.
    void PatchIdentity(std::size_t position, int32_t c);
    // Room for this many more records without growing.
    void ReserveRecords(std::size_t records);
    // Cuts both buffers to the bytes written.
    void Finish();

    // The walker's patch positions by depth; reused between calls.
    std::vector<std::size_t> pendingPatches;
};

// Compiles the child nodes of the script element `element` in document order, descending
// (without using the call stack) into every child node that has children; returns the identity
// counter after them. Refuses (RefusedError) an element more than kMaxNestingDepth levels below
// the document element, the script element being level 1, when the walk reaches it.
int32_t XmlBuild(BuildWork& work, const platform::XmlNode& element, int32_t counter);

}  // namespace compiler
