#pragma once
// The statement walker: the child nodes of a script element (or of any node) become syntax
// records and texts in the buffers of one Build.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/SyntaxRecord.h"
#include "platform/MemoryBlock.h"
#include "platform/Xml.h"

namespace compiler {

// The buffers and counters of one Build: Compile's copies of the state's, which become the
// state's only when the whole Build has succeeded (see Build.h).
struct BuildWork {
    platform::MemoryBlock syntax;   // SyntaxBlock, little-endian as its records are
    platform::MemoryBlock strings;  // StrBlock
    int32_t length = 0;             // LengthIntoStrings
    int32_t realSyn = 0;            // RealSyn
    int32_t origin = 0;             // OriganalSyntaxNumber

    // The slot index of number x, as a 16-bit field takes it.
    int32_t Slot(int32_t x) const { return WrapSub(x, origin); }
    // Appends the text and a zero byte; returns the text offset the naming record holds.
    int32_t AppendText(std::string_view text);
    // Appends a record; returns the position of its first byte.
    std::size_t AppendRecord(const RecordBytes& record) {
        const std::size_t start = syntax.Size();
        syntax.Append(record.View());
        return start;
    }
    // The link patch: the low 16 bits of c into the identity half at `position`.
    void PatchIdentity(std::size_t position, int32_t c) {
        syntax.SetInt16Value(position, static_cast<int16_t>(c));
    }
};

// Compiles the child nodes of the script element `element` in document order, descending
// (without using the call stack) into every child node that has children; returns the identity
// counter after them.
int32_t XmlBuild(BuildWork& work, const platform::XmlNode& element, int32_t counter);

}  // namespace compiler
