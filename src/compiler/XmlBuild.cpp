#include "compiler/XmlBuild.h"

#include <algorithm>
#include <limits>

#include "compiler/ScriptXml.h"
#include "platform/TextNumber.h"

namespace compiler {

namespace L = scenario::layout;
using platform::XmlNode;

namespace {

constexpr std::size_t kNoPatch = std::numeric_limits<std::size_t>::max();
constexpr int32_t kCallExpType = 8;
constexpr int32_t kNameExpType = 9;
constexpr int32_t kValueExpType = 9;
constexpr int32_t kGlobalExpType = 13;
constexpr int32_t kNameValueType = 2;
constexpr int32_t kTrue = -255;   // 0xFFFFFF01
constexpr int32_t kFalse = -256;  // 0xFFFFFF00
constexpr std::string_view kTrueText = "true";
constexpr std::string_view kFalseText = "false";

// Patch positions of the records a child node made (the scratch objects' SibExpPointer).
struct Patches {
    std::size_t first = kNoPatch;
    std::size_t second = kNoPatch;
};

std::size_t PatchPosition(std::size_t recordStart) { return recordStart + L::kRecNextIdentity; }

Patches CommandBranch(BuildWork& w, const XmlNode& node, int32_t& c) {
    const int32_t n = c;
    w.realSyn = WrapAdd(w.realSyn, 2);
    const auto [commandText, engineText, valueTypeText] =
        AttrTexts<3>(node, {"Command", "EngineId", "ValueType"});
    const std::string_view command = commandText;
    const int32_t engineId = NumberOf(engineText);
    const int32_t valueType = NumberOf(valueTypeText);
    const int32_t textOffset = w.length;
    const int32_t nameNumber = WrapAdd(n, 1);
    const int32_t afterNumber = WrapAdd(n, 2);

    RecordBytes call;
    call.Put16(L::kRecIdentity, n)
        .Put16(L::kRecEngineIdentity, engineId)
        .Put16(L::kRecValueType, valueType)
        .Put16(L::kRecExpType, kCallExpType)
        .Put32(L::kRecNextSlot, kNoReference)
        .Put32(L::kRecTextOffset, textOffset)
        .Put16(L::kRecValue, w.Slot(nameNumber))
        .Put16(L::kRecKidIdentity, nameNumber);
    Patches p;
    p.first = PatchPosition(w.AppendRecord(call));

    RecordBytes name;  // identity half of its next reference: written only by a patch
    name.Put16(L::kRecIdentity, nameNumber)
        .Put16(L::kRecEngineIdentity, engineId)
        .Put16(L::kRecValueType, kNameValueType)
        .Put16(L::kRecExpType, kNameExpType)
        .Put16(L::kRecNextSlot, w.Slot(afterNumber))
        .Put32(L::kRecTextOffset, textOffset);
    p.second = PatchPosition(w.AppendRecord(name));

    w.AppendText(command);
    c = afterNumber;
    return p;
}

// ScriptValue: one value node. ExpType is read by the format but reaches no byte, so it is not
// fetched here.
Patches ValueBranch(BuildWork& w, const XmlNode& node, int32_t& c) {
    w.realSyn = WrapAdd(w.realSyn, 1);
    const int32_t n = c;
    c = WrapAdd(n, 1);
    const auto [valueTypeText, valueText] = AttrTexts<2>(node, {"ValueType", "Value"});
    const int32_t valueType = NumberOf(valueTypeText);

    RecordBytes rec;
    rec.Put16(L::kRecIdentity, n)
        .Put16(L::kRecEngineIdentity, valueType)
        .Put16(L::kRecValueType, valueType)
        .Put16(L::kRecExpType, kValueExpType)
        .Put32(L::kRecNextSlot, kNoReference)
        .Put32(L::kRecTextOffset, w.length);

    bool hasText = false;
    switch (valueType) {
        case L::kValueTypeBoolean:
            if (SameText(kTrueText, valueText)) {
                rec.Put16(L::kRecValue, kTrue);
            } else if (SameText(kFalseText, valueText)) {
                rec.Put16(L::kRecValue, kFalse);
            } else {
                hasText = true;  // low half stays 0
            }
            rec.Put16(L::kRecKidIdentity, kNoKid);
            break;
        case L::kValueTypeFloat:
            rec.PutFloat(L::kRecValue, static_cast<float>(static_cast<double>(
                                           NumberOf(valueText))));
            break;
        case L::kValueTypeInt16:
            rec.Put16(L::kRecValue, NumberOf(valueText))
                .Put16(L::kRecKidIdentity, kNoKid);
            break;
        case L::kValueTypeInt32:
            rec.Put32(L::kRecValue, NumberOf(valueText));
            break;
        default:
            hasText = true;  // a text type: value field 0 / 0
            break;
    }
    Patches p;
    p.first = PatchPosition(w.AppendRecord(rec));
    if (hasText) {
        w.AppendText(valueText);
    }
    return p;
}

// GlobalValue: one global value node. As above, ExpType reaches no byte.
Patches GlobalValueBranch(BuildWork& w, const XmlNode& node, int32_t& c) {
    w.realSyn = WrapAdd(w.realSyn, 1);
    const int32_t n = c;
    c = WrapAdd(n, 1);
    const auto [valueTypeText, valueText, valueCommandText] =
        AttrTexts<3>(node, {"ValueType", "Value", "ValueCommand"});

    const int32_t valueType = NumberOf(valueTypeText);

    bool hasText = false;
    int32_t v = 0;
    if (valueType == L::kValueTypeBoolean && SameText(kTrueText, valueText)) {
        v = kTrue;
    } else if (valueType == L::kValueTypeBoolean && SameText(kFalseText, valueText)) {
        v = kFalse;
    } else {
        v = NumberOf(valueText);
        // A truth value that is neither literal, and every text type, stores ValueCommand.
        hasText = valueType < L::kValueTypeFloat || valueType > L::kValueTypeInt32;
    }

    RecordBytes rec;  // identity half of its next reference: written only by a patch
    rec.Put16(L::kRecIdentity, n)
        .Put16(L::kRecEngineIdentity, -1)
        .Put16(L::kRecValueType, valueType)
        .Put16(L::kRecExpType, kGlobalExpType)
        .Put16(L::kRecNextSlot, w.Slot(c))
        .Put32(L::kRecTextOffset, w.length);
    if (valueType == L::kValueTypeFloat) {
        rec.PutFloat(L::kRecValue, static_cast<float>(static_cast<double>(v)));
    } else if (valueType == L::kValueTypeInt32) {
        rec.Put32(L::kRecValue, v);
    } else {
        rec.Put16(L::kRecValue, v).Put16(L::kRecKidIdentity, kNoKid);
    }
    Patches p;
    p.first = PatchPosition(w.AppendRecord(rec));
    if (hasText) {
        w.AppendText(valueCommandText);
    }
    return p;
}

// Dispatch by whole name, in this order; any other node, and every node that is not an
// element, makes no record.
Patches CompileNode(BuildWork& w, const XmlNode& node, int32_t& c) {
    const pugi::xml_node raw = node.Raw();
    if (raw.type() != pugi::node_element) {
        return {};
    }
    const char* name = raw.name();
    if (SameText(kScriptCommand, name)) {
        return CommandBranch(w, node, c);
    }
    if (SameText(kScriptValue, name)) {
        return ValueBranch(w, node, c);
    }
    if (SameText(kGlobalValue, name)) {
        return GlobalValueBranch(w, node, c);
    }
    return {};
}

// Grows a buffer ahead of its use, so appends cost no reallocation each.
void MakeRoom(platform::MemoryBlock& block, std::size_t used, std::size_t more) {
    if (block.Size() - used < more) {
        block.SetSize(std::max({block.Size() * 2, used + more, std::size_t{1024}}));
    }
}

}  // namespace

int32_t BuildWork::AppendText(std::string_view text) {
    const int32_t offset = length;
    MakeRoom(strings, stringsUsed, text.size() + 1);
    strings.SetBytes(stringsUsed, text);
    strings.SetUInt8Value(stringsUsed + text.size(), 0);
    stringsUsed += text.size() + 1;
    length = WrapAdd(length, static_cast<int32_t>(static_cast<uint32_t>(text.size() + 1)));
    return offset;
}

std::size_t BuildWork::AppendRecord(const RecordBytes& record) {
    const std::size_t start = syntaxUsed;
    MakeRoom(syntax, syntaxUsed, L::kSyntaxRecordSize);
    syntax.SetBytes(start, record.View());
    syntaxUsed += L::kSyntaxRecordSize;
    return start;
}

void BuildWork::PatchIdentity(std::size_t position, int32_t c) {
    syntax.SetInt16Value(position, static_cast<int16_t>(c));
}

void BuildWork::ReserveRecords(std::size_t records) {
    const std::size_t needed = syntaxUsed + records * L::kSyntaxRecordSize;
    if (syntax.Size() < needed) {
        syntax.SetSize(needed);
    }
}

void BuildWork::Finish() {
    syntax.SetSize(syntaxUsed);
    strings.SetSize(stringsUsed);
}

namespace {

// The walk in document order, by pugixml's traversal, into every node that has children. A
// node's link patches are written when the walk reaches the next node, with the counter as it
// stands then: at its first child (the patch before the recursion, through the second scratch
// object) and at its next sibling (the patch after the child, through the first). A node with
// no child, or no later sibling, never gets that patch. The later sibling may be a comment or
// an element of another name: the patch goes by position, and statements inside an element of
// another name are compiled in place, its last statement unlinked, as the walker's steps say.
class StatementWalk : public pugi::xml_tree_walker {
public:
    StatementWalk(BuildWork& work, int32_t counter, std::vector<std::size_t>& pending)
        : work_(work), c_(counter), pendingFirst_(pending) {}

    bool for_each(pugi::xml_node& raw) override {
        const auto d = static_cast<std::size_t>(depth());
        if (previousDepth_ < 0 || d > static_cast<std::size_t>(previousDepth_)) {
            // The first child of the node before: the patch before the recursion.
            if (pendingSecond_ != kNoPatch) {
                work_.PatchIdentity(pendingSecond_, c_);
            }
            if (pendingFirst_.size() <= d) {
                pendingFirst_.resize(d + 1);
            }
        } else if (pendingFirst_[d] != kNoPatch) {
            // A later sibling of the last node at this depth: the patch after that child.
            work_.PatchIdentity(pendingFirst_[d], c_);
        }
        // The script element is level 1, its children level 2.
        if (static_cast<int>(d) + 2 > kMaxNestingDepth && raw.type() == pugi::node_element) {
            detail::RefuseDeepNesting();
        }
        const Patches p = CompileNode(work_, XmlNode(raw), c_);
        pendingFirst_[d] = p.first;
        pendingSecond_ = p.second;
        previousDepth_ = static_cast<int>(d);
        return true;
    }

    int32_t Counter() const { return c_; }

private:
    BuildWork& work_;
    int32_t c_;
    std::vector<std::size_t>& pendingFirst_;  // by depth: the last node's first patch position
    std::size_t pendingSecond_ = kNoPatch;    // the last node's second patch position
    int previousDepth_ = -1;
};

}  // namespace

int32_t XmlBuild(BuildWork& work, const XmlNode& element, int32_t counter) {
    StatementWalk walk(work, counter, work.pendingPatches);
    pugi::xml_node raw = element.Raw();
    raw.traverse(walk);
    return walk.Counter();
}

}  // namespace compiler
