// The statement walker: statements into syntax records and texts, links patched by position.
#include "compiler/XmlBuild.h"

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "compiler/ScriptXml.h"

namespace compiler {

namespace L = scenario::layout;
using platform::XmlNode;

namespace {

using Attributes = std::span<const platform::XmlAttribute>;

// A patch position that no record gave.
constexpr std::size_t kNoPatch = std::numeric_limits<std::size_t>::max();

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

}  // namespace

int32_t BuildWork::AppendText(std::string_view text) {
    const int32_t offset = length;
    strings.Append(text);
    strings.SetSize(strings.Size() + 1);  // the zero byte
    length = WrapAdd(length, static_cast<int32_t>(static_cast<uint32_t>(text.size() + 1)));
    return offset;
}

// The walk in document order into every node that has children. A node's link patches are
// written when the walk reaches the next node, with the counter as it stands then: at its first
// child (the patch before the recursion, through the second scratch object) and at its next
// sibling (the patch after the child, through the first). A node with no child, or no later
// sibling, never gets that patch. The later sibling may be a comment or an element of another
// name: the patch goes by position, and statements inside an element of another name are
// compiled in place, its last statement unlinked, as the walker's steps say.
int32_t XmlBuild(BuildWork& work, const XmlNode& element, int32_t counter) {
    int32_t c = counter;
    std::vector<std::size_t> firstPatches;  // by depth: that of the last node there
    std::size_t secondPatch = kNoPatch;     // that of the last node
    int previousDepth = -1;
    const int base = element.Depth() + 1;
    for (XmlNode node = element.Next(); !node.IsNull() && node.Depth() >= base; node = node.Next()) {
        const int d = node.Depth() - base;  // from the script element's children (0)
        const auto at = static_cast<std::size_t>(d);
        if (d > previousDepth) {
            // The first child of the node before: the patch before the recursion.
            if (secondPatch != kNoPatch) {
                work.PatchIdentity(secondPatch, c);
            }
            if (firstPatches.size() <= at) {
                firstPatches.resize(at + 1);
            }
        } else if (firstPatches[at] != kNoPatch) {
            // A later sibling of the last node at this depth: the patch after that child.
            work.PatchIdentity(firstPatches[at], c);
        }
        const Patches p = CompileElement(work, node, c);
        firstPatches[at] = p.first;
        secondPatch = p.second;
        previousDepth = d;
    }
    return c;
}

}  // namespace compiler
