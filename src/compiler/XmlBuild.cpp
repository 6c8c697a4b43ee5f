#include "compiler/XmlBuild.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "compiler/ScriptXml.h"
#include "platform/TextNumber.h"

namespace compiler {

namespace L = scenario::layout;
using platform::XmlNode;

namespace {

using Attributes = std::span<const platform::XmlAttribute>;

// Patch positions of the records a child node made (the scratch objects' SibExpPointer).
struct Patches {
    std::size_t first = kNoPatch;
    std::size_t second = kNoPatch;
};

std::size_t PatchPosition(std::size_t recordStart) { return recordStart + L::kRecNextIdentity; }

Patches CommandBranch(BuildWork& w, Attributes node, int32_t& c) {
    const int32_t n = c;
    w.realSyn = WrapAdd(w.realSyn, 2);
    const auto [commandText, engineText, valueTypeText] =
        AttrTexts<3>(node, {"Command", "EngineId", "ValueType"});
    const int32_t engineId = NumberOf(engineText);
    const int32_t valueType = NumberOf(valueTypeText);
    const int32_t textOffset = w.length;
    const int32_t nameNumber = WrapAdd(n, 1);
    const int32_t afterNumber = WrapAdd(n, 2);

    RecordBytes call;
    call.Put16(L::kRecIdentity, n)
        .Put16(L::kRecEngineIdentity, engineId)
        .Put16(L::kRecValueType, valueType)
        .Put16(L::kRecExpType, L::kExpTypeCall)
        .Put32(L::kRecNextSlot, kNoReference)
        .Put32(L::kRecTextOffset, textOffset)
        .Put16(L::kRecValue, w.Slot(nameNumber))
        .Put16(L::kRecKidIdentity, nameNumber);
    Patches p;
    p.first = PatchPosition(w.AppendRecord(call));

    RecordBytes name;  // identity half of its next reference: written only by a patch
    name.Put16(L::kRecIdentity, nameNumber)
        .Put16(L::kRecEngineIdentity, engineId)
        .Put16(L::kRecValueType, L::kValueTypeName)
        .Put16(L::kRecExpType, L::kExpTypeValue)
        .Put16(L::kRecNextSlot, w.Slot(afterNumber))
        .Put32(L::kRecTextOffset, textOffset);
    p.second = PatchPosition(w.AppendRecord(name));

    w.AppendText(commandText);
    c = afterNumber;
    return p;
}

// ScriptValue: one value node. ExpType is read by the format but reaches no byte, so it is not
// fetched here.
Patches ValueBranch(BuildWork& w, Attributes node, int32_t& c) {
    w.realSyn = WrapAdd(w.realSyn, 1);
    const int32_t n = c;
    c = WrapAdd(n, 1);
    const auto [valueTypeText, valueText] = AttrTexts<2>(node, {"ValueType", "Value"});
    const int32_t valueType = NumberOf(valueTypeText);

    RecordBytes rec;
    rec.Put16(L::kRecIdentity, n)
        .Put16(L::kRecEngineIdentity, valueType)
        .Put16(L::kRecValueType, valueType)
        .Put16(L::kRecExpType, L::kExpTypeValue)
        .Put32(L::kRecNextSlot, kNoReference)
        .Put32(L::kRecTextOffset, w.length);

    bool hasText = false;
    switch (valueType) {
        case L::kValueTypeBoolean:
            if (const std::optional<int32_t> truth = TruthValue(valueText)) {
                rec.Put16(L::kRecValue, *truth);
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
Patches GlobalValueBranch(BuildWork& w, Attributes node, int32_t& c) {
    w.realSyn = WrapAdd(w.realSyn, 1);
    const int32_t n = c;
    c = WrapAdd(n, 1);
    const auto [valueTypeText, valueText, valueCommandText] =
        AttrTexts<3>(node, {"ValueType", "Value", "ValueCommand"});

    const int32_t valueType = NumberOf(valueTypeText);

    const std::optional<int32_t> truth =
        valueType == L::kValueTypeBoolean ? TruthValue(valueText) : std::nullopt;
    bool hasText = false;
    int32_t v = 0;
    if (truth) {
        v = *truth;
    } else {
        v = NumberOf(valueText);
        // A truth value that is neither literal, and every text type, stores ValueCommand.
        hasText = valueType < L::kValueTypeFloat || valueType > L::kValueTypeInt32;
    }

    RecordBytes rec;  // identity half of its next reference: written only by a patch
    rec.Put16(L::kRecIdentity, n)
        .Put16(L::kRecEngineIdentity, kNoEngineIdentity)
        .Put16(L::kRecValueType, valueType)
        .Put16(L::kRecExpType, L::kExpTypeGlobal)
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

// Dispatch by whole name, in this order; an element of any other name makes no record, and
// neither does a node that is not an element (its name is empty).
Patches CompileElement(BuildWork& w, const platform::XmlNode& node, int32_t& c) {
    const std::string_view name = node.Name();
    if (name == kScriptCommand) {
        return CommandBranch(w, node.Attributes(), c);
    }
    if (name == kScriptValue) {
        return ValueBranch(w, node.Attributes(), c);
    }
    if (name == kGlobalValue) {
        return GlobalValueBranch(w, node.Attributes(), c);
    }
    return {};
}

// Adds a buffer's bytes to a block after its first `used` bytes; returns the new size.
std::size_t AddTo(platform::MemoryBlock& block, std::size_t used,
                  const BuildWork::Pending& buffer) {
    block.SetSize(used + buffer.used);
    block.SetBytes(used, {reinterpret_cast<const char*>(buffer.bytes.data()), buffer.used});
    return block.Size();
}

}  // namespace

int32_t BuildWork::AppendText(std::string_view text) {
    const int32_t offset = length;
    uint8_t* to = Extend(newTexts_, text.size() + 1);
    if (!text.empty()) {
        std::memcpy(to, text.data(), text.size());
    }
    to[text.size()] = 0;
    length = WrapAdd(length, static_cast<int32_t>(static_cast<uint32_t>(text.size() + 1)));
    return offset;
}

void BuildWork::Grow(Pending& buffer, std::size_t size) {
    buffer.bytes.resize(std::max(buffer.bytes.size() * 2, buffer.used + size + 1024));
}

void BuildWork::PatchIdentity(std::size_t position, int32_t c) {
    if (position < syntaxUsed) {
        syntax.SetInt16Value(position, static_cast<int16_t>(c));
        return;
    }
    platform::StoreBytes(newRecords_.bytes.data() + (position - syntaxUsed),
                         static_cast<uint16_t>(c), syntax.LittleEndian());
}

void BuildWork::ReserveRecords(std::size_t records) {
    const std::size_t needed = newRecords_.used + records * L::kSyntaxRecordSize;
    if (newRecords_.bytes.size() < needed) {
        newRecords_.bytes.resize(needed);
    }
}

std::size_t BuildWork::RecordCount() const {
    return (syntaxUsed + newRecords_.used) / L::kSyntaxRecordSize;
}

void BuildWork::Finish() {
    syntaxUsed = AddTo(syntax, syntaxUsed, newRecords_);
    newRecords_.used = 0;
    stringsUsed = AddTo(strings, stringsUsed, newTexts_);
    newTexts_.used = 0;
}

// The walk in document order into every node that has children. A node's link patches are
// written when the walk reaches the next node, with the counter as it stands then: at its first
// child (the patch before the recursion, through the second scratch object) and at its next
// sibling (the patch after the child, through the first). A node with no child, or no later
// sibling, never gets that patch. The later sibling may be a comment or an element of another
// name: the patch goes by position, and statements inside an element of another name are
// compiled in place, its last statement unlinked, as the walker's steps say.
void StatementWalker::Visit(const XmlNode& node, std::size_t d) {
    if (previousDepth_ < 0 || d > static_cast<std::size_t>(previousDepth_)) {
        // The first child of the node before: the patch before the recursion.
        if (pendingSecond_ != kNoPatch) {
            work_.PatchIdentity(pendingSecond_, c_);
        }
        if (work_.pendingPatches.size() <= d) {
            work_.pendingPatches.resize(d + 1);
        }
    } else if (work_.pendingPatches[d] != kNoPatch) {
        // A later sibling of the last node at this depth: the patch after that child.
        work_.PatchIdentity(work_.pendingPatches[d], c_);
    }
    const Patches p = CompileElement(work_, node, c_);
    work_.pendingPatches[d] = p.first;
    pendingSecond_ = p.second;
    previousDepth_ = static_cast<int>(d);
}

int32_t XmlBuild(BuildWork& work, const XmlNode& element, int32_t counter) {
    StatementWalker walker(work, counter);
    const int base = element.Depth() + 1;
    for (XmlNode node = element.Next(); !node.IsNull() && node.Depth() >= base; node = node.Next()) {
        walker.Visit(node, static_cast<std::size_t>(node.Depth() - base));
    }
    return walker.Counter();
}

}  // namespace compiler
