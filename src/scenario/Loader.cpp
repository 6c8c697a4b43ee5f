#include "scenario/Loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/BinaryStream.h"
#include "platform/ByteReader.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "scenario/MetaLayout.h"

namespace scenario {
namespace {

namespace L = layout;
using platform::HexText;
using platform::Quoted;
using platform::RefusedError;

constexpr uint32_t kInt32Bytes = 4;
constexpr uint32_t kInt16Bytes = 2;
// The last main-block field the loader reads ends here.
constexpr uint32_t kMainBlockReadEnd = L::kGlobalsPointer + kInt32Bytes;
// Texts outside the regions already read are read through blocks of this size: a few reads for
// the script string data, not one per byte or per text.
constexpr uint64_t kTextBlockSize = 16 * 1024;
// Texts may total at most this many times the file's size.
constexpr uint64_t kTextBudgetPerFileByte = 4;


// Offsets are 32-bit two's complement with wrap-around; a position is the offset sign-extended.
int64_t Position(uint32_t offset) { return static_cast<int32_t>(offset); }


// The meta file opened read-only: checked reads of the regions a load needs, and texts read
// through a small cache of blocks.
class MetaReader {
public:
    explicit MetaReader(const platform::FolderItem& file)
        : name_(Quoted(file.Path().string())), stream_(file.OpenAsBinaryFile(false)) {
        stream_.SetLittleEndian(true);
        length_ = stream_.Length();
        textBudget_ = length_ > std::numeric_limits<uint64_t>::max() / kTextBudgetPerFileByte
            ? std::numeric_limits<uint64_t>::max()
            : length_ * kTextBudgetPerFileByte;
    }

    uint64_t Length() const { return length_; }

    [[noreturn]] void Refuse(const std::string& why) const {
        throw RefusedError("the file " + name_ + " cannot be loaded as a scenario: " + why);
    }

    [[noreturn]] void RefuseNotScenario(const std::string& why) const {
        throw RefusedError("the file " + name_ + " is not a scenario meta file: " + why);
    }

    std::string OutsideText() const { return "outside the file, which is " + HexText(length_) + " bytes long"; }

    // Refuses unless [position, position + size) lies inside the file.
    void Require(int64_t position, uint64_t size, const std::string& what) const {
        if (position < 0 || static_cast<uint64_t>(position) > length_ ||
            size > length_ - static_cast<uint64_t>(position)) {
            Refuse(what + " lies " + OutsideText());
        }
    }

    // One read of a region already checked to lie inside the file.
    std::string Region(uint64_t position, std::size_t size) {
        stream_.SetPosition(position);
        try {
            return stream_.Read(size);
        } catch (const platform::OutOfBoundsError& e) {
            Refuse(std::string("the file changed its length while it was read (") + e.what() + ")");
        }
    }

    // Like Region, and the bytes stay at hand for the texts that lie in them (header names).
    std::string_view Keep(uint64_t position, std::size_t size) {
        kept_.push_back({position, Region(position, size)});
        return kept_.back().bytes;
    }

    // The bytes from offset up to the first zero byte, or to the end of the file. `what` and
    // `index` name the text in a refusal ("the text of syntax record", 3).
    std::string Text(uint32_t offset, const char* what, int64_t index) {
        const int64_t start = Position(offset);
        if (start < 0 || static_cast<uint64_t>(start) >= length_) {
            Refuse(Name(what, index) + " starts at " + HexText(offset) + ", " + OutsideText());
        }
        uint64_t position = static_cast<uint64_t>(start);
        for (const Kept& region : kept_) {
            if (position < region.position || position - region.position >= region.bytes.size()) continue;
            const std::size_t at = static_cast<std::size_t>(position - region.position);
            const char* begin = region.bytes.data() + at;
            const void* zero = std::memchr(begin, 0, region.bytes.size() - at);
            if (!zero) break;  // runs on past the region: read it through blocks
            const auto take = static_cast<std::size_t>(static_cast<const char*>(zero) - begin);
            Charge(take, what, index, offset);
            return std::string(begin, take);
        }
        std::string text;
        while (position < length_) {
            const std::string& block = Block(position / kTextBlockSize);
            const std::size_t at = static_cast<std::size_t>(position % kTextBlockSize);
            if (at >= block.size()) break;
            const char* begin = block.data() + at;
            const std::size_t available = block.size() - at;
            const void* zero = std::memchr(begin, 0, available);
            const std::size_t take =
                zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : available;
            Charge(take, what, index, offset);
            text.append(begin, take);
            if (zero) break;
            position += available;
        }
        return text;
    }

private:
    struct Kept {
        uint64_t position;
        std::string bytes;
    };

    static std::string Name(const char* what, int64_t index) {
        return std::string(what) + " " + std::to_string(index);
    }

    // Counts text bytes against the budget before they are copied.
    void Charge(std::size_t bytes, const char* what, int64_t index, uint32_t offset) {
        if (bytes > textBudget_ - textUsed_) {
            Refuse("its texts together would exceed four times its size (" + HexText(textBudget_) +
                   " bytes) at " + Name(what, index) + ", which starts at " + HexText(offset));
        }
        textUsed_ += bytes;
    }

    const std::string& Block(uint64_t index) {
        if (lastBlock_ && lastIndex_ == index) return *lastBlock_;
        auto it = blocks_.find(index);
        if (it == blocks_.end()) {
            const uint64_t start = index * kTextBlockSize;
            const auto size = static_cast<std::size_t>(std::min(kTextBlockSize, length_ - start));
            it = blocks_.emplace(index, Region(start, size)).first;
        }
        lastIndex_ = index;
        lastBlock_ = &it->second;
        return it->second;
    }

    std::string name_;
    platform::BinaryStream stream_;
    uint64_t length_ = 0;
    uint64_t textBudget_ = 0;
    uint64_t textUsed_ = 0;
    std::deque<Kept> kept_;  // a deque keeps the bytes where they are as regions are added
    std::unordered_map<uint64_t, std::string> blocks_;
    uint64_t lastIndex_ = 0;
    const std::string* lastBlock_ = nullptr;
};

// Where `count` records of `stride` bytes, of which the loader reads `readBytes`, lie from
// `first` on: checked against the file before anything is allocated. Returns the region's size.
std::size_t RequireRecords(const MetaReader& in, uint32_t first, int64_t count, uint32_t stride,
                           uint32_t readBytes, const std::string& what) {
    const int64_t start = Position(first);
    const auto lastStart = static_cast<uint64_t>(count - 1) * stride;
    const std::string range = what + " (" + std::to_string(count) + (count == 1 ? " record of " : " records of ") +
                              HexText(stride) + " bytes from " + HexText(first) + ")";
    // Past 0x7FFFFFFF a record's offset wraps to a negative position, outside any file.
    if (start < 0 || lastStart > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        start + static_cast<int64_t>(lastStart) > std::numeric_limits<int32_t>::max()) {
        in.Refuse(range + " lie " + in.OutsideText());
    }
    const uint64_t size = lastStart + readBytes;
    if (static_cast<uint64_t>(start) > in.Length() || size > in.Length() - static_cast<uint64_t>(start)) {
        in.Refuse(range + " reach " + HexText(static_cast<uint64_t>(start) + size) + ", " + in.OutsideText());
    }
    return static_cast<std::size_t>(size);
}

// The regions are checked before they are read, so this fails only if that check is wrong.
void CheckDecoded(const MetaReader& in, const platform::ByteReader& rd, const char* what) {
    if (!rd.Ok()) in.Refuse(std::string(what) + " could not be read at " + HexText(rd.FailedOffset()));
}

// Reads `count` records of `stride` bytes from `first` on, of which the loader reads `readBytes`
// each, in one region kept for the texts inside it. Only once the region is checked and read,
// reserve(count) makes room; then read(reader, k, offset, position) takes record k at its file
// offset and stream position.
template <class Reserve, class ReadRecord>
void ForEachRecord(MetaReader& in, uint32_t first, int64_t count, uint32_t stride,
                   uint32_t readBytes, const char* what, Reserve&& reserve, ReadRecord&& read) {
    const auto base = static_cast<uint64_t>(Position(first));
    const std::string_view bytes =
        in.Keep(base, RequireRecords(in, first, count, stride, readBytes, what));
    reserve(static_cast<std::size_t>(count));
    platform::ByteReader rd(bytes, base);
    for (int64_t k = 0; k < count; ++k) {
        const uint32_t offset = first + static_cast<uint32_t>(k) * stride;
        read(rd, static_cast<int32_t>(k), offset, static_cast<uint64_t>(Position(offset)));
    }
    CheckDecoded(in, rd, what);
}

ScenarioState ReadScenario(MetaReader& in) {
    ScenarioState s;

    // Main block, in one read.
    const std::string_view main = in.Keep(0, static_cast<std::size_t>(
                                              std::min<uint64_t>(in.Length(), kMainBlockReadEnd)));
    const uint32_t fields[] = {L::kAnchorCount,         L::kAnchorPointer,  L::kSyntaxDataSize,
                               L::kSyntaxDataPointer,   L::kScriptStringDataSize,
                               L::kScriptStringDataPointer, L::kScriptsCount, L::kScriptsPointer,
                               L::kGlobalsCount,        L::kGlobalsPointer};
    platform::ByteReader mainBlock(main);
    const auto field = [&](uint32_t at) {
        if (!mainBlock.Contains(at, kInt32Bytes)) {
            in.Refuse("the main-block field at " + HexText(at) + " lies " + in.OutsideText());
        }
        return static_cast<uint32_t>(mainBlock.Int32(at));
    };
    const auto anchorCount = static_cast<int32_t>(field(L::kAnchorCount));
    const uint32_t anchorPointer = field(L::kAnchorPointer);
    if (anchorCount < 1) {
        in.RefuseNotScenario("the count of its anchor reflexive at " + HexText(L::kAnchorCount) + " is " +
                             std::to_string(anchorCount) + ", below 1");
    }
    for (const uint32_t at : fields) field(at);

    const uint32_t magic = anchorPointer - L::kMainBlockSize;
    s.ScnrMagic = static_cast<int32_t>(magic);
    s.SyntaxDataSize = static_cast<int32_t>(field(L::kSyntaxDataSize));
    const uint32_t scriptTable = field(L::kScriptStringDataPointer) - magic;
    s.ScriptTable = static_cast<int32_t>(scriptTable);
    const uint32_t tableSize = field(L::kScriptStringDataSize);
    s.ScriptTableSize = static_cast<int32_t>(tableSize);
    s.LengthIntoStrings = static_cast<int32_t>(tableSize - L::kStringTrailerSize);
    const uint32_t scriptNode = field(L::kSyntaxDataPointer) - magic + L::kScriptNodeFromSyntaxData;
    s.ScriptNode = static_cast<int32_t>(scriptNode);
    s.GlobalsReflexive.Count = static_cast<int32_t>(field(L::kGlobalsCount));
    s.GlobalsReflexive.Offset = static_cast<int32_t>(field(L::kGlobalsPointer) - magic);
    s.ScriptsReflexive.Count = static_cast<int32_t>(field(L::kScriptsCount));
    s.ScriptsReflexive.Offset = static_cast<int32_t>(field(L::kScriptsPointer) - magic);

    // Scripts list.
    if (s.ScriptsReflexive.Count > 0) {
        const int32_t count = s.ScriptsReflexive.Count;
        ForEachRecord(in, static_cast<uint32_t>(s.ScriptsReflexive.Offset), count,
                      L::kHeaderRecordSize, L::kScriptHeaderReadBytes, "the script header records",
                      [&](std::size_t n) {
                          s.ScriptHeaderCache.reserve(n);
                          s.ScriptsByName.reserve(n);
                      },
                      [&](platform::ByteReader& rd, int32_t k, uint32_t offset, uint64_t rec) {
            ScriptHeader h;
            h.Offset = static_cast<int32_t>(offset);
            h.Name = in.Text(offset, "the name of script header record", k);
            h.Type = rd.Int16(rec + L::kHeaderType);
            h.ReturnType = rd.Int16(rec + L::kScriptHeaderReturnType);
            h.ExpPointer = rd.Int16(rec + L::kScriptHeaderBeginIdentity);
            s.ScriptsByName[h.Name] = k;
            s.ScriptHeaderCache.push_back(std::move(h));
        });
    }

    // Globals list.
    if (s.GlobalsReflexive.Count > 0) {
        const int32_t count = s.GlobalsReflexive.Count;
        ForEachRecord(in, static_cast<uint32_t>(s.GlobalsReflexive.Offset), count,
                      L::kHeaderRecordSize, L::kGlobalHeaderReadBytes, "the global header records",
                      [&](std::size_t n) {
                          s.GlobalHeaderCache.reserve(n);
                          s.GlobalsByName.reserve(n);
                      },
                      [&](platform::ByteReader& rd, int32_t k, uint32_t offset, uint64_t rec) {
            GlobalHeader g;
            g.Offset = static_cast<int32_t>(offset);
            g.Name = in.Text(offset, "the name of global header record", k);
            g.Type = rd.Int16(rec + L::kHeaderType);
            g.ExpPointer = rd.Int16(rec + L::kGlobalHeaderIdentity);
            s.GlobalsByName[g.Name] = k;
            s.GlobalHeaderCache.push_back(std::move(g));
        });
    }

    // Syntax records: slots 0 to the last slot index, inclusive, when that is above 0.
    const uint32_t lastSlotAt = scriptNode + L::kLastSlotFromScriptNode;
    in.Require(Position(lastSlotAt), kInt16Bytes,
               "the syntax data's last slot index at " + HexText(lastSlotAt));
    const auto lastSlotPosition = static_cast<uint64_t>(Position(lastSlotAt));
    s.SyntaxCount = platform::ByteReader(in.Region(lastSlotPosition, kInt16Bytes), lastSlotPosition)
                        .Int16(lastSlotPosition);
    if (s.SyntaxCount > 0) {
        const int64_t count = static_cast<int64_t>(s.SyntaxCount) + 1;
        ForEachRecord(in, scriptNode + L::kFirstRecordFromScriptNode, count, L::kSyntaxRecordSize,
                      L::kSyntaxRecordSize, "the syntax records",
                      [&](std::size_t n) {
                          s.SyntaxCache.reserve(n);
                          s.SyntaxByIdent.reserve(n);
                      },
                      [&](platform::ByteReader& rd, int32_t k, uint32_t offset, uint64_t rec) {
            Syntax n;
            n.offset = static_cast<int32_t>(offset);
            n.ExpIdentity = rd.Int16(rec + L::kRecIdentity);
            n.EngineIdentity = rd.Int16(rec + L::kRecEngineIdentity);
            n.ValueType = rd.Int16(rec + L::kRecValueType);
            n.ExpType = rd.Int16(rec + L::kRecExpType);
            n.SibExpPointer = rd.Int16(rec + L::kRecNextIdentity);
            const uint32_t text = scriptTable + static_cast<uint32_t>(rd.Int32(rec + L::kRecTextOffset));
            n.ScriptTableOffset = static_cast<int32_t>(text);
            switch (n.ValueType) {
                case L::kValueTypeFloat:
                    n.ScriptValue = platform::ToInt32(rd.Single(rec + L::kRecValue));
                    break;
                case L::kValueTypeInt32:
                    n.ScriptValue = rd.Int32(rec + L::kRecValue);
                    break;
                default:
                    n.ScriptValue = rd.Int16(rec + L::kRecValue);
                    break;
            }
            n.KidExpPointer = rd.Int16(rec + L::kRecKidIdentity);
            n.Command = in.Text(text, "the text of syntax record", k);
            s.SyntaxByIdent[n.ExpIdentity] = k;
            s.SyntaxCache.push_back(std::move(n));
        });
    }
    return s;
}

// Moves every entry of `from` into `into`, a key of `from` replacing an equal key of `into`.
// `into` has room reserved, so nothing here allocates or throws.
template <class Map>
void SetKeys(Map& into, Map& from) noexcept {
    if (into.empty()) {
        into.swap(from);
        return;
    }
    into.merge(from);  // moves the entries whose keys are new
    for (auto& [key, value] : from) into.find(key)->second = value;
}

template <class Container>
void Reserve(Container& into, const Container& from) {
    if (!into.empty()) into.reserve(into.size() + from.size());
}

template <class Vec>
void Append(Vec& into, Vec& from) noexcept {
    if (into.empty()) {
        into.swap(from);
        return;
    }
    for (auto& e : from) into.push_back(std::move(e));  // capacity is reserved
}

// Appends a successful load to the state. Everything that can fail runs before the first change.
void Merge(ScenarioState& state, ScenarioState& staged, platform::FolderItem meta,
           platform::FolderItem xml) {
    Reserve(state.SyntaxCache, staged.SyntaxCache);
    Reserve(state.ScriptHeaderCache, staged.ScriptHeaderCache);
    Reserve(state.GlobalHeaderCache, staged.GlobalHeaderCache);
    Reserve(state.SyntaxByIdent, staged.SyntaxByIdent);
    Reserve(state.ScriptsByName, staged.ScriptsByName);
    Reserve(state.GlobalsByName, staged.GlobalsByName);

    // The node index holds positions in the node cache, behind the nodes already there.
    const auto base = static_cast<int32_t>(state.SyntaxCache.size());
    for (auto& entry : staged.SyntaxByIdent) entry.second += base;
    Append(state.SyntaxCache, staged.SyntaxCache);
    Append(state.ScriptHeaderCache, staged.ScriptHeaderCache);
    Append(state.GlobalHeaderCache, staged.GlobalHeaderCache);
    SetKeys(state.SyntaxByIdent, staged.SyntaxByIdent);
    SetKeys(state.ScriptsByName, staged.ScriptsByName);
    SetKeys(state.GlobalsByName, staged.GlobalsByName);

    state.ScnrMagic = staged.ScnrMagic;
    state.SyntaxDataSize = staged.SyntaxDataSize;
    state.ScriptTable = staged.ScriptTable;
    state.ScriptTableSize = staged.ScriptTableSize;
    state.ScriptNode = staged.ScriptNode;
    state.SyntaxCount = staged.SyntaxCount;
    state.LengthIntoStrings = staged.LengthIntoStrings;
    state.ScriptsReflexive.Count = staged.ScriptsReflexive.Count;
    state.ScriptsReflexive.Offset = staged.ScriptsReflexive.Offset;
    state.GlobalsReflexive.Count = staged.GlobalsReflexive.Count;
    state.GlobalsReflexive.Offset = staged.GlobalsReflexive.Offset;
    state.ScnrMeta = std::move(meta);
    state.ScnrXml = std::move(xml);
}

}  // namespace

void LoadScenario(ScenarioState& state, const platform::FolderItem& file) {
    ScenarioState staged;
    {
        MetaReader in(file);
        staged = ReadScenario(in);
    }  // the file is closed here, before the state changes
    platform::FolderItem xml = CompanionXml(file);
    Merge(state, staged, file, std::move(xml));
}

platform::FolderItem CompanionXml(const platform::FolderItem& metaFile) {
    std::string name = metaFile.Name();
    for (const std::string_view part : {std::string_view(".meta"), std::string_view(".scnr")}) {
        const std::size_t at = name.find(part);
        if (at != std::string::npos) name.erase(at, part.size());
    }
    return metaFile.Parent().Child(name + ".scnr.xml");
}

}  // namespace scenario
