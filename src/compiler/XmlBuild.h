#pragma once
// The statement walker: the child nodes of a script element (or of any node) become syntax
// records in a working syntax buffer and texts in a working string buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "compiler/SyntaxRecord.h"
#include "platform/MemoryBlock.h"
#include "platform/Xml.h"

namespace compiler {

// A patch position that no record gave.
inline constexpr std::size_t kNoPatch = std::numeric_limits<std::size_t>::max();

// The buffers and counters of one Build, copied from the scenario state and handed back to it
// only when the whole Build has succeeded.
struct BuildWork {
    // Each block holds its first `used` bytes; the records and texts appended after them wait in
    // plain buffers, so that each append stays a few inline stores, and Finish() adds them.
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
    std::size_t AppendRecord(const RecordBytes& record) {
        const std::size_t start = syntaxUsed + newRecords_.used;
        std::memcpy(Extend(newRecords_, scenario::layout::kSyntaxRecordSize),
                    record.View().data(), scenario::layout::kSyntaxRecordSize);
        return start;
    }
    // The link patch: the low 16 bits of c into the identity half at `position`.
    void PatchIdentity(std::size_t position, int32_t c);
    // Room for this many more records without growing.
    void ReserveRecords(std::size_t records);
    // The records in the syntax buffer, appended ones included.
    std::size_t RecordCount() const;
    // Cuts both blocks to their used bytes and adds what was appended.
    void Finish();

    // The walker's first patch positions by depth; reused between scripts.
    std::vector<std::size_t> pendingPatches;

    // A buffer that grows ahead of its use, zero-filled only when it grows.
    struct Pending {
        std::vector<uint8_t> bytes;
        std::size_t used = 0;
    };

private:
    // Appends `size` bytes to a buffer; returns where they go. Growing is rare and kept out of
    // line, so that an append stays a few inline instructions.
    static uint8_t* Extend(Pending& buffer, std::size_t size) {
        if (buffer.bytes.size() - buffer.used < size) {
            Grow(buffer, size);
        }
        uint8_t* at = buffer.bytes.data() + buffer.used;
        buffer.used += size;
        return at;
    }
    static void Grow(Pending& buffer, std::size_t size);

    Pending newRecords_;
    Pending newTexts_;
};

// The walker over the nodes below one script element, fed in document order by XmlBuild.
class StatementWalker {
public:
    StatementWalker(BuildWork& work, int32_t counter) : work_(work), c_(counter) {}
    // `depth` counts from the script element's children (0).
    void Visit(const platform::XmlNode& node, std::size_t depth);
    int32_t Counter() const { return c_; }

private:
    BuildWork& work_;
    int32_t c_;
    std::size_t pendingSecond_ = kNoPatch;  // the last node's second patch position
    int previousDepth_ = -1;
};

// Compiles the child nodes of the script element `element` in document order, descending
// (without using the call stack) into every child node that has children; returns the identity
// counter after them.
int32_t XmlBuild(BuildWork& work, const platform::XmlNode& element, int32_t counter);

}  // namespace compiler
