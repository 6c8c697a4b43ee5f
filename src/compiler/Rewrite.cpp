// The meta file's rewrite: its checks, the insertion, and the new bytes up to the saved tail.
#include "compiler/Rewrite.h"

#include <algorithm>
#include <cstring>

#include "compiler/Math.h"
#include "compiler/SyntaxRecord.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "scenario/MetaLayout.h"

namespace compiler {
namespace {

namespace L = scenario::layout;
using platform::HexText;
using platform::RefusedError;

constexpr uint32_t kInt32Bytes = 4;
// Of the main block, Build compares the fields from the anchor count to the scripts pointer and
// rewrites three of them; it needs the file to reach the end of the last.
constexpr uint32_t kFieldsEnd = L::kScriptsPointer + kInt32Bytes;


// "the meta file "map.scnr.meta"", the subject of every refusal here.
std::string MetaFile(const scenario::ScenarioState& state) {
    // The state may hold no open meta file, and the refusal text then falls back to the bare
    // subject instead of dereferencing an empty ScnrMeta.
    return state.ScnrMeta ? "the meta file " + platform::Quoted(state.ScnrMeta->Name())
                          : std::string("the meta file");
}

// Does no bounds check: the four bytes from `at` must lie inside `bytes`. CheckLoadedPositions
// ensures this by refusing anything shorter than kFieldsEnd before its first read.
uint32_t ReadU32(std::string_view bytes, std::size_t at) {
    return platform::LoadBytes<uint32_t>(bytes.data() + at);
}

// Overwrites in place and does not grow the string, so the target range must exist already.
void PutU32(std::string& bytes, std::size_t at, uint32_t v) { platform::StoreBytes(&bytes[at], v); }

// Keeps only the low 16 bits: 0x12345 is stored as 0x2345.
void PutU16(std::string& bytes, std::size_t at, uint32_t v) {
    platform::StoreBytes(&bytes[at], static_cast<uint16_t>(v));
}

// 32-bit two's complement with wrap-around, as the file's offset arithmetic is.
uint32_t U32(int32_t v) {
    // A negative value maps to its two's complement pattern, -1 to 0xFFFFFFFF, so sums with the
    // magic wrap instead of overflowing a signed type.
    return static_cast<uint32_t>(v);
}

// The syntax data's file offset, D = ScriptNode - 0x24, without wrap-around.
int64_t SyntaxData(const scenario::ScenarioState& state) {
    // Widening before the subtraction lets a small ScriptNode give a negative offset, which the
    // main-block check then refuses; in unsigned 32 bits it would turn into a huge one.
    return static_cast<int64_t>(state.ScriptNode) - L::kScriptNodeFromSyntaxData;
}

// Bytes needed to bring the texts up to the next alignment boundary, 0 when they already end on
// one. With an alignment of 4, for example, a length of 10 would round up to 12 and give 2.
int32_t PadLength(int32_t lengthIntoStrings) {
    return Math::RoundToMultiple(lengthIntoStrings, static_cast<int32_t>(L::kStringPadAlignment)) -
           lengthIntoStrings;
}

}  // namespace

void CheckLoadedPositions(const scenario::ScenarioState& state, std::string_view meta,
                          uint64_t fileLength) {
    // First and on its own: a file that ends before the fields is refused for its length,
    // whether it was that short at load or has shrunk since.
    if (fileLength < kFieldsEnd || meta.size() < kFieldsEnd) {
        // Both lengths are tested because they can differ: fileLength is what the file is said to
        // hold, meta.size() is what the reads below can really touch.
        throw RefusedError(MetaFile(state) + " is " + HexText(static_cast<int64_t>(fileLength)) +
                           " bytes long, shorter than the " + HexText(kFieldsEnd) +
                           " bytes Build reads and writes");
    }
    const std::string reload = "; load the file again before building";
    // Read as signed, so 0xFFFFFFFF counts as -1 and is refused along with 0. Larger counts pass.
    const auto count = static_cast<int32_t>(ReadU32(meta, L::kAnchorCount));
    if (count < 1) {
        throw RefusedError(MetaFile(state) + " has changed since it was loaded: the count at " +
                           HexText(L::kAnchorCount) + " is now " + std::to_string(count) +
                           ", below 1" + reload);
    }
    // The file stores pointers as file offset plus magic, while the state keeps plain offsets.
    // Each expected pointer below therefore adds the magic back: offset 0x1000 with a magic of
    // 0x40000000 is expected as 0x40001000.
    const uint32_t magic = U32(state.ScnrMagic);
    struct Field {
        uint32_t at;
        uint32_t expected;
    };
    const Field fields[] = {
        {L::kAnchorPointer, magic + L::kMainBlockSize},
        {L::kSyntaxDataSize, U32(state.SyntaxDataSize)},
        {L::kSyntaxDataPointer, U32(state.ScriptNode) - L::kScriptNodeFromSyntaxData + magic},
        {L::kScriptStringDataSize, U32(state.ScriptTableSize)},
        {L::kScriptStringDataPointer, U32(state.ScriptTable) + magic},
        {L::kScriptsCount, U32(state.ScriptsReflexive.Count)},
        {L::kScriptsPointer, U32(state.ScriptsReflexive.Offset) + magic},
    };
    // Stops at the first mismatch, so the order of the table decides which field the message
    // names.
    for (const Field& f : fields) {
        const uint32_t found = ReadU32(meta, f.at);
        if (found != f.expected) {
            throw RefusedError(MetaFile(state) + " has changed since it was loaded: the field at " +
                               HexText(f.at) + " holds " + HexText(found) +
                               " where the loaded scenario has " + HexText(f.expected) + reload);
        }
    }
}

void CheckRewritePreconditions(const scenario::ScenarioState& state, const CompileResult& result,
                               uint64_t fileLength) {
    const std::string prefix = "in " + MetaFile(state) + ", ";
    // Held in 64 bits so that the sums below cannot wrap and slip under a limit.
    const int64_t table = state.ScriptTable;
    if (table < static_cast<int64_t>(L::kMainBlockSize)) {
        throw RefusedError(prefix + "the script string data starts at " + HexText(table) +
                           ", inside the main block, which ends at " + HexText(L::kMainBlockSize));
    }
    // The old string data must be exactly one trailer long, because RewriteMeta drops it and
    // writes a fresh trailer in its place. That is why the trailer is not counted in
    // InsertedLength. The block's size must equal L, since the pad, the size field and the scripts
    // pointer are all computed from L.
    if (state.ScriptTableSize != static_cast<int32_t>(L::kStringTrailerSize) ||
        result.LengthIntoStrings < 0 ||
        result.StrBlock.Size() != static_cast<std::size_t>(result.LengthIntoStrings)) {
        throw RefusedError(prefix + "the script string data size is " +
                           HexText(state.ScriptTableSize) + " and the new texts count " +
                           std::to_string(result.LengthIntoStrings) + " bytes in " +
                           std::to_string(result.StrBlock.Size()) +
                           ", and Build needs a size of " + HexText(L::kStringTrailerSize) +
                           " and texts it wrote itself");
    }
    const int64_t d = SyntaxData(state);
    const int64_t recordBytes = static_cast<int64_t>(result.SyntaxBlock.Size());
    const int64_t firstWrite = d + L::kHeadLastSlot;
    const int64_t endWrite = d + L::kSyntaxHeadSize + recordBytes;
    if (firstWrite < static_cast<int64_t>(L::kMainBlockSize)) {
        throw RefusedError(prefix + "the syntax data at " + HexText(d) +
                           " would have its head written from " + HexText(firstWrite) +
                           ", inside the main block, which ends at " + HexText(L::kMainBlockSize));
    }
    // endWrite is the offset just past the last record, so being equal to the table's start is
    // still allowed.
    if (endWrite > table) {
        throw RefusedError(
            prefix + "the syntax head and " + std::to_string(recordBytes / L::kSyntaxRecordSize) +
            " records from the syntax data at " + HexText(d) + " would reach " + HexText(endWrite) +
            ", past the script string data at " + HexText(table));
    }
    // A separate limit from the one above: the records could end before the string data and still
    // exceed the size the file declares for the syntax data.
    const int64_t needed = L::kSyntaxHeadSize + recordBytes;
    if (needed > static_cast<int64_t>(state.SyntaxDataSize)) {
        throw RefusedError(prefix + "the syntax head and " +
                           std::to_string(recordBytes / L::kSyntaxRecordSize) + " records need " +
                           HexText(needed) + " bytes, but the syntax data area is " +
                           HexText(state.SyntaxDataSize) + " bytes");
    }
    const int64_t insertion = table + state.ScriptTableSize;
    // An insertion point equal to the file length passes; the saved tail is then empty.
    if (insertion > static_cast<int64_t>(fileLength) || insertion > INT32_MAX) {
        throw RefusedError(prefix + "the script string data ends at " + HexText(insertion) +
                           ", past the end of the file at " +
                           HexText(static_cast<int64_t>(fileLength)));
    }
    // The grown file's offsets (the pointer at 0x4A0, the companion XML's moved offsets) are
    // 32-bit numbers, so the new texts and header records must end below 2 GiB.
    const int64_t padded =
        int64_t{result.LengthIntoStrings} + PadLength(result.LengthIntoStrings);
    const int64_t inserted =
        int64_t{L::kHeaderRecordSize} * static_cast<int64_t>(result.HeaderRecords.size()) + padded;
    if (insertion + inserted > INT32_MAX) {
        throw RefusedError(prefix + "the new texts and script header records (" +
                           HexText(inserted) + " bytes from " + HexText(insertion) +
                           ") would reach " + HexText(insertion + inserted) +
                           ", past the 32-bit offsets of the file");
    }
}

// Performs no checks of its own, so the result is only meaningful for input that
// CheckRewritePreconditions accepts. With two scripts, 10 bytes of text and a pad of 2,
// InsertedLength is 2 x 92 + 10 + 2 = 196.
Insertion InsertionOf(const scenario::ScenarioState& state, const CompileResult& result) {
    const auto n = static_cast<int32_t>(result.HeaderRecords.size());
    Insertion at;
    at.InsertOffset = WrapAdd(state.ScriptTable, state.ScriptTableSize);
    at.InsertedLength =
        WrapAdd(WrapAdd(static_cast<int32_t>(L::kHeaderRecordSize * static_cast<uint32_t>(n)),
                        result.LengthIntoStrings),
                PadLength(result.LengthIntoStrings));
    at.AddedChunks = n;
    return at;
}

// A table offset of zero or below counts as 0, leaving kFieldsEnd as the minimum, so the field
// checks still get their bytes. The file length caps the result last, so a short file yields a
// short head for those checks to refuse.
uint64_t HeadLength(const scenario::ScenarioState& state, uint64_t fileLength) {
    const uint64_t table = state.ScriptTable > 0 ? static_cast<uint64_t>(state.ScriptTable) : 0;
    return std::min(fileLength, std::max<uint64_t>(kFieldsEnd, table));
}

MetaRewrite RewriteMeta(std::string head, uint64_t fileLength, const scenario::ScenarioState& state,
                        const CompileResult& result) {
    // The order matters: the first check shows that the state still describes this file, and the
    // second relies on those positions. Together they make the casts to size_t and the in-place
    // writes below valid.
    CheckLoadedPositions(state, head, fileLength);
    CheckRewritePreconditions(state, result, fileLength);
    const auto table = static_cast<std::size_t>(state.ScriptTable);
    // Without this, the resize below would fill the gap with zero bytes and pass them off as file
    // content.
    if (head.size() < table) {
        throw RefusedError(MetaFile(state) + " changed while it was read: it ended at " +
                           HexText(static_cast<int64_t>(head.size())) + " before the script "
                           "string data at " + HexText(state.ScriptTable));
    }

    MetaRewrite out;
    out.at = InsertionOf(state, result);
    const int32_t lengthIntoStrings = result.LengthIntoStrings;
    const int32_t pad = PadLength(lengthIntoStrings);
    const int32_t n = out.at.AddedChunks;

    // The bytes before the script string data stay; the new script string data (texts,
    // trailer, pad, header records) follows them.
    std::string& bytes = out.Head;
    bytes = std::move(head);
    // Cuts off whatever was read past the table's start, so the new texts begin exactly where the
    // old string data did.
    bytes.resize(table);
    // This is the exact final size: the kept bytes, then texts, pad and header records, plus the
    // trailer that InsertedLength leaves out.
    bytes.reserve(table + static_cast<std::size_t>(out.at.InsertedLength) + L::kStringTrailerSize);
    bytes.append(result.StrBlock.Bytes());
    bytes.append(L::kStringTrailerSize, '\0');
    bytes.append(static_cast<std::size_t>(pad), static_cast<char>(L::kStringPadByte));
    for (const platform::MemoryBlock& header : result.HeaderRecords) {
        bytes.append(header.Bytes());
    }
    // Taken only after the last append, since an append may reallocate and leave the pointer
    // dangling. The writes that follow keep the string's size.
    char* const base = bytes.data();
    const auto put = [&](std::size_t at, std::string_view part) {
        if (!part.empty()) {  // an empty block has no data pointer to copy from
            std::memcpy(base + at, part.data(), part.size());
        }
    };

    // The stored size covers texts and trailer but not the pad.
    PutU32(bytes, L::kScriptStringDataSize, U32(lengthIntoStrings) + L::kStringTrailerSize);
    PutU32(bytes, L::kScriptsCount, U32(n));
    // InsertOffset already includes one trailer, so adding L and the pad lands on the first header
    // record. With InsertOffset 0x3000, L 0x10 and no pad, the pointer is 0x3010 plus the magic.
    PutU32(bytes, L::kScriptsPointer,
           U32(out.at.InsertOffset) + U32(state.ScnrMagic) + U32(lengthIntoStrings) + U32(pad));

    const auto d = static_cast<std::size_t>(SyntaxData(state));
    const int32_t cur = result.CurrentSyntaxNumber;
    // Slots count from 0 while identities continue from OriganalSyntaxNumber. With that at 100 and
    // Cur at 105, the last slot is 4 and the last identity, written below, is 104.
    PutU16(bytes, d + L::kHeadLastSlot, U32(cur) - U32(state.OriganalSyntaxNumber) - 1);
    PutU16(bytes, d + L::kHeadRealNodeCount, U32(result.RealSyn));
    PutU16(bytes, d + L::kHeadLastIdentity, U32(cur) - 1);
    PutU32(bytes, d + L::kHeadZero, 0);
    // Overwrites the old records from slot 0 on. Bytes between the last new record and the string
    // data keep their old content.
    put(d + L::kSyntaxHeadSize, result.SyntaxBlock.Bytes());
    return out;
}

}  // namespace compiler
