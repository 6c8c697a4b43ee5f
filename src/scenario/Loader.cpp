// Reading a scenario meta file into the scenario state. The file is read through the file-system
// seam by one cursor whose error is sticky; the parts of the file are read in turn (the main
// block, the scripts and globals lists, the syntax records), and a load that succeeds is merged
// into the state.
#include "scenario/Loader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "scenario/MetaLayout.h"

namespace scenario {
namespace {

namespace L = layout;
using platform::HexText;

// Bytes that no list read holds are read in blocks of this size: a few reads for the script
// string data, not one per text or per field.
constexpr uint64_t kBlockSize = 16 * 1024;
// Texts may total at most this many times the file's size.
constexpr uint64_t kTextBudgetPerFileByte = 4;

// Offsets are 32-bit two's complement with wrap-around; a position is the offset sign-extended.
int64_t Position(uint32_t offset) { return static_cast<int32_t>(offset); }

// The meta file read through the seam by one cursor, as a data extractor reads: every read is
// checked against the file's end, measured once; the first read that fails keeps its refusal and
// every read after it returns 0 or nothing, so that a group of reads is checked once, by Check.
// What is read stays at hand for the texts that lie in it.
class MetaReader {
public:
    MetaReader(platform::FileSystemSeam& fs, const platform::FolderItem& file)
        : fs_(fs), path_(file.Path()), name_(platform::Quoted(path_.string())), length_(Measure()),
          textBudget_(length_ > std::numeric_limits<uint64_t>::max() / kTextBudgetPerFileByte
                          ? std::numeric_limits<uint64_t>::max()
                          : length_ * kTextBudgetPerFileByte) {}

    // Refuses the file with the first read that failed, if one has.
    void Check() const {
        if (!failure_.empty()) Refuse("the file " + name_ + " cannot be loaded as a scenario: " + failure_);
    }

    [[noreturn]] void RefuseNotScenario(const std::string& why) const {
        Refuse("the file " + name_ + " is not a scenario meta file: " + why);
    }

    // The field at `offset`; `what` names it in a refusal ("the main-block field").
    uint32_t UInt32(uint32_t offset, const char* what) { return Field<uint32_t>(offset, what); }
    int16_t Int16(uint32_t offset, const char* what) {
        return static_cast<int16_t>(Field<uint16_t>(offset, what));
    }

    // The bytes of `count` records of `stride` bytes from `first` on, of which `readBytes` are
    // read each, in one read. They are checked against the file first: nothing is read or
    // allocated for a list the file cannot hold. `what` names them ("the syntax records").
    std::string_view Records(uint32_t first, int64_t count, uint32_t stride, uint32_t readBytes,
                             const char* what);

    // The bytes from offset up to the first zero byte, or to the end of the file. `what` and
    // `index` name the text in a refusal ("the text of syntax record", 3).
    std::string Text(uint32_t offset, const char* what, int64_t index);

private:
    struct Kept {
        uint64_t position;
        std::string bytes;
    };

    [[noreturn]] static void Refuse(const std::string& message) { throw platform::RefusedError(message); }
    static std::string Name(const char* what, int64_t index) {
        return std::string(what) + " " + std::to_string(index);
    }

    uint64_t Measure() const;
    bool Failed() const { return !failure_.empty(); }
    // Only the first failure is kept: the reads after it fail because of it.
    void Fail(std::string why) {
        if (!Failed()) failure_ = std::move(why);
    }
    std::string Outside() const { return "outside the file, which is " + HexText(length_) + " bytes long"; }
    bool Inside(int64_t position, uint64_t size) const {
        return position >= 0 && static_cast<uint64_t>(position) <= length_ &&
               size <= length_ - static_cast<uint64_t>(position);
    }

    template <class U>
    U Field(uint32_t offset, const char* what);
    // The bytes at hand from `position`, inside the file, to the end of the list or block that
    // holds them; the block is read when nothing read holds them. Empty once a read has failed.
    std::string_view BytesAt(uint64_t position);
    // `size` bytes from `position`, which the file held when measured: fewer mean it changed.
    std::string Read(uint64_t position, std::size_t size);
    // Counts text bytes against the budget before they are copied.
    bool Charge(std::size_t bytes, const char* what, int64_t index, uint32_t offset);

    platform::FileSystemSeam& fs_;
    std::filesystem::path path_;
    std::string name_;
    uint64_t length_;
    uint64_t textBudget_;
    uint64_t textUsed_ = 0;
    std::string failure_;     // empty while every read has succeeded
    std::deque<Kept> lists_;  // a deque keeps the bytes where they are as lists are added
    std::unordered_map<uint64_t, std::string> blocks_;
    uint64_t lastBlock_ = std::numeric_limits<uint64_t>::max();
    const std::string* lastBlockBytes_ = nullptr;
};

// A file that cannot be opened fails in the words the loader has always used: "cannot open the
// file ...".
uint64_t MetaReader::Measure() const {
    try {
        return fs_.Size(path_);
    } catch (const platform::IoError& e) {
        if (e.SystemError() == 0) throw;
        throw platform::IoError("cannot open the file " + name_ + ": " + platform::SystemReason(e.SystemError()),
                                e.SystemError());
    }
}

template <class U>
U MetaReader::Field(uint32_t offset, const char* what) {
    const int64_t position = Position(offset);
    if (Failed()) return 0;
    if (!Inside(position, sizeof(U))) {
        Fail(std::string(what) + " at " + HexText(offset) + " lies " + Outside());
        return 0;
    }
    unsigned char bytes[sizeof(U)];
    for (std::size_t got = 0; got < sizeof(U);) {  // a field may straddle two blocks
        const std::string_view at = BytesAt(static_cast<uint64_t>(position) + got);
        if (at.empty()) return 0;
        const std::size_t n = std::min(sizeof(U) - got, at.size());
        std::memcpy(bytes + got, at.data(), n);
        got += n;
    }
    return platform::LoadBytes<U>(bytes);
}

std::string_view MetaReader::Records(uint32_t first, int64_t count, uint32_t stride, uint32_t readBytes,
                                     const char* what) {
    if (Failed()) return {};
    const int64_t start = Position(first);
    const auto lastStart = static_cast<uint64_t>(count - 1) * stride;
    const uint64_t size = lastStart + readBytes;
    const auto range = [&] {
        return std::string(what) + " (" + std::to_string(count) + (count == 1 ? " record of " : " records of ") +
               HexText(stride) + " bytes from " + HexText(first) + ")";
    };
    // Past 0x7FFFFFFF a record's offset wraps to a negative position, outside any file.
    constexpr auto kLastOffset = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (start < 0 || lastStart > kLastOffset || static_cast<uint64_t>(start) + lastStart > kLastOffset) {
        Fail(range() + " lie " + Outside());
        return {};
    }
    if (!Inside(start, size)) {
        Fail(range() + " reach " + HexText(static_cast<uint64_t>(start) + size) + ", " + Outside());
        return {};
    }
    std::string bytes = Read(static_cast<uint64_t>(start), static_cast<std::size_t>(size));
    if (Failed()) return {};
    lists_.push_back({static_cast<uint64_t>(start), std::move(bytes)});
    return lists_.back().bytes;
}

std::string MetaReader::Text(uint32_t offset, const char* what, int64_t index) {
    if (Failed()) return {};
    const int64_t start = Position(offset);
    if (start < 0 || static_cast<uint64_t>(start) >= length_) {
        Fail(Name(what, index) + " starts at " + HexText(offset) + ", " + Outside());
        return {};
    }
    std::string text;
    for (auto position = static_cast<uint64_t>(start); position < length_;) {
        const std::string_view bytes = BytesAt(position);
        if (bytes.empty()) return {};
        const auto* zero = static_cast<const char*>(std::memchr(bytes.data(), 0, bytes.size()));
        const std::size_t take = zero ? static_cast<std::size_t>(zero - bytes.data()) : bytes.size();
        if (!Charge(take, what, index, offset)) return {};
        text.append(bytes.data(), take);
        if (zero) break;
        position += bytes.size();
    }
    return text;
}

std::string_view MetaReader::BytesAt(uint64_t position) {
    if (Failed()) return {};
    for (const Kept& list : lists_) {
        if (position >= list.position && position - list.position < list.bytes.size()) {
            return std::string_view(list.bytes).substr(static_cast<std::size_t>(position - list.position));
        }
    }
    const uint64_t index = position / kBlockSize;
    if (index != lastBlock_) {
        auto it = blocks_.find(index);
        if (it == blocks_.end()) {
            const uint64_t start = index * kBlockSize;
            std::string bytes = Read(start, static_cast<std::size_t>(std::min(kBlockSize, length_ - start)));
            if (Failed()) return {};
            it = blocks_.emplace(index, std::move(bytes)).first;
        }
        lastBlock_ = index;
        lastBlockBytes_ = &it->second;
    }
    return std::string_view(*lastBlockBytes_).substr(static_cast<std::size_t>(position % kBlockSize));
}

std::string MetaReader::Read(uint64_t position, std::size_t size) {
    std::string bytes = fs_.Read(path_, position, size);
    if (bytes.size() != size) {
        Fail("the file changed its length while it was read (a read of " + std::to_string(size) +
             " byte(s) at position " + std::to_string(position) + " is past the end of the file " + name_ +
             " (length " + std::to_string(fs_.Size(path_)) + "))");
    }
    return bytes;
}

bool MetaReader::Charge(std::size_t bytes, const char* what, int64_t index, uint32_t offset) {
    if (bytes > textBudget_ - textUsed_) {
        Fail("its texts together would exceed four times its size (" + HexText(textBudget_) +
             " bytes) at " + Name(what, index) + ", which starts at " + HexText(offset));
        return false;
    }
    textUsed_ += bytes;
    return true;
}

// One record's bytes as its list read them, of which Size bytes are read.
template <uint32_t Size>
struct RecordBytes {
    const char* bytes;
};

// The field at offset At of a record. The compiler checks that it lies inside the bytes read of
// the record, so the one check of the list's bytes covers it.
template <uint32_t At, uint32_t Size>
int16_t Int16(RecordBytes<Size> r) {
    static_assert(At + 2 <= Size, "the field lies outside what is read of the record");
    return static_cast<int16_t>(platform::LoadBytes<uint16_t>(r.bytes + At));
}
template <uint32_t At, uint32_t Size>
int32_t Int32(RecordBytes<Size> r) {
    static_assert(At + 4 <= Size, "the field lies outside what is read of the record");
    return static_cast<int32_t>(platform::LoadBytes<uint32_t>(r.bytes + At));
}

// A list of `count` records of `stride` bytes from `first` on, of which ReadBytes are read each.
// The list is read and checked before anything is allocated; then record k, at its file offset,
// becomes read(record, k, offset), appended to `cache` and entered in `index` under its `key`.
// The texts the records name are checked once, after the last record.
template <uint32_t ReadBytes, class Item, class Key, class ReadRecord>
void ReadList(MetaReader& in, uint32_t first, int64_t count, uint32_t stride, const char* what,
              std::vector<Item>& cache, std::unordered_map<Key, int32_t>& index, Key Item::*key,
              ReadRecord&& read) {
    const std::string_view bytes = in.Records(first, count, stride, ReadBytes, what);
    in.Check();
    cache.reserve(static_cast<std::size_t>(count));
    index.reserve(static_cast<std::size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        const auto at = static_cast<std::size_t>(k) * stride;
        Item item = read(RecordBytes<ReadBytes>{bytes.data() + at}, static_cast<int32_t>(k),
                         first + static_cast<uint32_t>(at));
        index[item.*key] = static_cast<int32_t>(k);
        cache.push_back(std::move(item));
    }
    in.Check();
}

// The main block: the anchor reflexive, whose count tells a scenario meta file, then where the
// other parts lie, as pointers biased by the magic.
void ReadMainBlock(MetaReader& in, ScenarioState& s) {
    static constexpr const char* kField = "the main-block field";
    const auto anchorCount = static_cast<int32_t>(in.UInt32(L::kAnchorCount, kField));
    const uint32_t magic = in.UInt32(L::kAnchorPointer, kField) - L::kMainBlockSize;
    in.Check();
    if (anchorCount < 1) {
        in.RefuseNotScenario("the count of its anchor reflexive at " + HexText(L::kAnchorCount) + " is " +
                             std::to_string(anchorCount) + ", below 1");
    }
    const auto number = [&](uint32_t at) { return static_cast<int32_t>(in.UInt32(at, kField)); };
    const auto offset = [&](uint32_t at, uint32_t plus = 0) {
        return static_cast<int32_t>(in.UInt32(at, kField) - magic + plus);
    };
    // In the file's order, so that a file cut short is refused at the first field it lacks.
    s.ScnrMagic = static_cast<int32_t>(magic);
    s.SyntaxDataSize = number(L::kSyntaxDataSize);
    s.ScriptNode = offset(L::kSyntaxDataPointer, L::kScriptNodeFromSyntaxData);
    s.ScriptTableSize = number(L::kScriptStringDataSize);
    s.ScriptTable = offset(L::kScriptStringDataPointer);
    s.ScriptsReflexive.Count = number(L::kScriptsCount);
    s.ScriptsReflexive.Offset = offset(L::kScriptsPointer);
    s.GlobalsReflexive.Count = number(L::kGlobalsCount);
    s.GlobalsReflexive.Offset = offset(L::kGlobalsPointer);
    in.Check();
    s.LengthIntoStrings =
        static_cast<int32_t>(static_cast<uint32_t>(s.ScriptTableSize) - L::kStringTrailerSize);
}

// A list of header records, one per script or global, each named by the text it starts with;
// fill(header, record) takes the fields that the two kinds do not share. `what` and `name` name
// the records and their names in a refusal.
template <uint32_t ReadBytes, class Header, class Fill>
void ReadHeaders(MetaReader& in, const Reflexive& list, const char* what, const char* name,
                 std::vector<Header>& cache, std::unordered_map<std::string, int32_t>& byName, Fill&& fill) {
    if (list.Count <= 0) return;
    ReadList<ReadBytes>(in, static_cast<uint32_t>(list.Offset), list.Count, L::kHeaderRecordSize,
                        what, cache, byName, &Header::Name,
                        [&](RecordBytes<ReadBytes> r, int32_t k, uint32_t offset) {
                            Header h;
                            h.Offset = static_cast<int32_t>(offset);
                            h.Name = in.Text(offset, name, k);
                            h.Type = Int16<L::kHeaderType>(r);
                            fill(h, r);
                            return h;
                        });
}

// The syntax data: its last slot index, then, when that is above 0, the records of slots 0 to it
// inclusive, each naming its text in the script string data.
void ReadSyntaxRecords(MetaReader& in, ScenarioState& s) {
    const auto scriptNode = static_cast<uint32_t>(s.ScriptNode);
    s.SyntaxCount = in.Int16(scriptNode + L::kLastSlotFromScriptNode, "the syntax data's last slot index");
    in.Check();
    if (s.SyntaxCount <= 0) return;
    const auto scriptTable = static_cast<uint32_t>(s.ScriptTable);
    ReadList<L::kSyntaxRecordSize>(
        in, scriptNode + L::kFirstRecordFromScriptNode, int64_t{s.SyntaxCount} + 1, L::kSyntaxRecordSize,
        "the syntax records", s.SyntaxCache, s.SyntaxByIdent, &Syntax::ExpIdentity,
        [&](RecordBytes<L::kSyntaxRecordSize> r, int32_t k, uint32_t offset) {
            Syntax n;
            n.offset = static_cast<int32_t>(offset);
            n.ExpIdentity = Int16<L::kRecIdentity>(r);
            n.EngineIdentity = Int16<L::kRecEngineIdentity>(r);
            n.ValueType = Int16<L::kRecValueType>(r);
            n.ExpType = Int16<L::kRecExpType>(r);
            n.SibExpPointer = Int16<L::kRecNextIdentity>(r);
            const uint32_t text = scriptTable + static_cast<uint32_t>(Int32<L::kRecTextOffset>(r));
            n.ScriptTableOffset = static_cast<int32_t>(text);
            switch (n.ValueType) {
                case L::kValueTypeFloat:
                    n.ScriptValue = platform::ToInt32(std::bit_cast<float>(Int32<L::kRecValue>(r)));
                    break;
                case L::kValueTypeInt32:
                    n.ScriptValue = Int32<L::kRecValue>(r);
                    break;
                default:
                    n.ScriptValue = Int16<L::kRecValue>(r);
                    break;
            }
            n.KidExpPointer = Int16<L::kRecKidIdentity>(r);
            n.Command = in.Text(text, "the text of syntax record", k);
            return n;
        });
}

// A fresh state read from the file, part by part.
ScenarioState ReadScenario(platform::FileSystemSeam& fs, const platform::FolderItem& file) {
    MetaReader in(fs, file);
    ScenarioState s;
    ReadMainBlock(in, s);
    ReadHeaders<L::kScriptHeaderReadBytes>(
        in, s.ScriptsReflexive, "the script header records", "the name of script header record",
        s.ScriptHeaderCache, s.ScriptsByName, [](ScriptHeader& h, auto r) {
            h.ReturnType = Int16<L::kScriptHeaderReturnType>(r);
            h.ExpPointer = Int16<L::kScriptHeaderBeginIdentity>(r);
        });
    ReadHeaders<L::kGlobalHeaderReadBytes>(
        in, s.GlobalsReflexive, "the global header records", "the name of global header record",
        s.GlobalHeaderCache, s.GlobalsByName,
        [](GlobalHeader& g, auto r) { g.ExpPointer = Int16<L::kGlobalHeaderIdentity>(r); });
    ReadSyntaxRecords(in, s);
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


void LoadScenario(ScenarioState& state, const platform::FolderItem& file, platform::FileSystemSeam& fs) {
    ScenarioState staged = ReadScenario(fs, file);
    Merge(state, staged, file, CompanionXml(file));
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
