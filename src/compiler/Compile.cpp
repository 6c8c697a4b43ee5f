// The compile: scripts into syntax records, texts and script header records, and its refusals.
#include "compiler/Compile.h"

#include <algorithm>
#include <string>
#include <utility>

#include "compiler/ScriptXml.h"
#include "compiler/SyntaxRecord.h"
#include "compiler/XmlBuild.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"

namespace compiler {

namespace L = scenario::layout;
using platform::MemoryBlock;
using platform::HexText;
using platform::RefusedError;
using platform::XmlNode;

namespace {

constexpr std::size_t kMaxNameBytes = L::kHeaderNameSize - 1;  // one zero byte must remain
// Identities run up to -1: 0 is what the fixed and closing records store.
constexpr int64_t kMaxIdentitiesIn16Bits = 0x8000;

constexpr std::string_view kFreshToolNeeded =
    ", and Build needs a freshly started tool and a scenario without script texts";

void CheckLoaded(const scenario::ScenarioState& state) {
    if (!state.ScnrMeta) {
        throw RefusedError("no scenario is loaded; load a .scnr.meta file first");
    }
}

// Only on the first Build of a run, over a scenario without texts, do the slot indices, the
// begin nodes' text offset 0 and the file arithmetic name what they should.
void CheckBuildPrecondition(const scenario::ScenarioState& state) {
    if (state.CurrentSyntaxNumber != state.OriganalSyntaxNumber || state.RealSyn != 0 ||
        state.StrBlock.Size() != 0) {
        throw RefusedError(
            "a Build has already succeeded in this run (the next node identity is " +
            std::to_string(state.CurrentSyntaxNumber) + " instead of " +
            std::to_string(state.OriganalSyntaxNumber) + ", " + std::to_string(state.RealSyn) +
            " real nodes are counted and the string buffer holds " +
            std::to_string(state.StrBlock.Size()) + " bytes)" + std::string(kFreshToolNeeded));
    }
    const auto trailer = static_cast<int32_t>(L::kStringTrailerSize);
    if (state.ScriptTableSize > trailer) {
        throw RefusedError("the scenario already holds script texts (its script string data "
                           "size is " + HexText(state.ScriptTableSize) + ", not " +
                           HexText(trailer) + ")" + std::string(kFreshToolNeeded));
    }
    if (state.ScriptTableSize < trailer) {
        throw RefusedError("the scenario's script string data size field is " +
                           HexText(state.ScriptTableSize) + ", below " + HexText(trailer) +
                           std::string(kFreshToolNeeded));
    }
    if (state.LengthIntoStrings != 0) {
        throw RefusedError("the string length counter is " +
                           std::to_string(state.LengthIntoStrings) +
                           " where the loaded scenario has no script texts" +
                           std::string(kFreshToolNeeded));
    }
}

// Refuses a name the header record cannot end; `script` counts every child node of the
// document element from 1.
void CheckName(std::string_view name, int script) {
    if (name.size() > kMaxNameBytes) {
        throw RefusedError("script " + std::to_string(script) + " (NameAttr \"" +
                           std::string(name) + "\") has a name of " +
                           std::to_string(name.size()) + " bytes, and a script name holds at most " +
                           std::to_string(kMaxNameBytes));
    }
}

// Refuses a document that needs more identities than the run has left. Every statement element
// at any depth below a script element makes records, so the count is known only after the walk.
void CheckRecordCount(int64_t records, int32_t firstNumber) {
    const int64_t limit = std::clamp<int64_t>(-static_cast<int64_t>(firstNumber), 0,
                                              kMaxIdentitiesIn16Bits);
    if (records > limit) {
        throw RefusedError("Input needs " + std::to_string(records) +
                           " syntax records (7 per script, 2 per ScriptCommand, 1 per ScriptValue "
                           "or GlobalValue), but the node identities of one run can number at most " +
                           std::to_string(limit));
    }
}

// The records around a script's statements. x is the number the record takes; c0 the script's
// first number, f its first statement's, c its begin call node's. The value and expression
// types of the fixed and closing records belong to these records alone and stand as numbers.
RecordBytes FixedRecord(int j, int32_t x, const BuildWork& w) {
    const int32_t next = WrapAdd(x, 1);
    RecordBytes r;
    r.Put16(L::kRecIdentity, 0).Put16(L::kRecEngineIdentity, kNoEngineIdentity);
    if (j == 0) {
        r.Put16(L::kRecValueType, 1)
            .Put16(L::kRecExpType, 0)
            .Put32(L::kRecNextSlot, kNoReference)
            .Put16(L::kRecValue, w.Slot(next))
            .Put16(L::kRecKidIdentity, next);
    } else {
        r.Put16(L::kRecValueType, 0)
            .Put16(L::kRecExpType, 1)
            .Put16(L::kRecNextSlot, w.Slot(next))
            .Put16(L::kRecNextIdentity, next);
    }
    return r;  // text offset 0
}

RecordBytes BeginCallNode(int32_t c, int32_t returnType, const BuildWork& w) {
    const int32_t name = WrapAdd(c, 1);
    RecordBytes r;
    r.Put16(L::kRecIdentity, c)
        .Put16(L::kRecEngineIdentity, 0)
        .Put16(L::kRecValueType, returnType)
        .Put16(L::kRecExpType, L::kExpTypeCall)
        .Put32(L::kRecNextSlot, kNoReference)
        .Put32(L::kRecTextOffset, 0)  // "begin", first in the string buffer
        .Put16(L::kRecValue, w.Slot(name))
        .Put16(L::kRecKidIdentity, name);
    return r;
}

RecordBytes BeginNameNode(int32_t c, int32_t f, const BuildWork& w) {
    RecordBytes r;
    r.Put16(L::kRecIdentity, WrapAdd(c, 1))
        .Put16(L::kRecEngineIdentity, 0)
        .Put16(L::kRecValueType, L::kValueTypeName)
        .Put16(L::kRecExpType, L::kExpTypeValue)
        // Its slot half is f's slot, not the script's ReturnType: a reader that follows the
        // reference by slot must land on the record its identity half names.
        .Put16(L::kRecNextSlot, w.Slot(f))
        .Put16(L::kRecNextIdentity, f)
        .Put32(L::kRecTextOffset, 0);
    return r;
}

RecordBytes ClosingRecord(int32_t f, int32_t realSyn) {
    RecordBytes r;
    r.Put16(L::kRecIdentity, 0)
        .Put16(L::kRecEngineIdentity, 0)
        .Put16(L::kRecValueType, 2)
        .Put16(L::kRecExpType, 1)
        .Put16(L::kRecNextSlot, WrapSub(realSyn, 1))
        .Put16(L::kRecNextIdentity, WrapAdd(f, 1))
        .Put32(L::kRecTextOffset, -1);
    return r;
}

// 92 bytes: the name, zero bytes, then four little-endian 16-bit fields, then zero bytes.
MemoryBlock HeaderRecord(std::string_view name, int32_t type, int32_t returnType, int32_t c,
                         const BuildWork& w) {
    MemoryBlock block(L::kHeaderRecordSize);
    block.SetLittleEndian(true);
    block.SetBytes(0, name);
    block.SetInt16Value(L::kHeaderType, static_cast<int16_t>(type));
    block.SetInt16Value(L::kScriptHeaderReturnType, static_cast<int16_t>(returnType));
    block.SetInt16Value(L::kScriptHeaderBeginSlot, static_cast<int16_t>(w.Slot(c)));
    block.SetInt16Value(L::kScriptHeaderBeginIdentity, static_cast<int16_t>(c));
    return block;
}

}  // namespace

CompileResult Compile(const scenario::ScenarioState& state, std::string_view input) {
    CheckLoaded(state);
    CheckBuildPrecondition(state);

    // Compiles into copies; nothing reaches the state before Build commits.
    BuildWork w;
    w.syntax.SetLittleEndian(true);
    w.strings = state.StrBlock;
    w.length = state.LengthIntoStrings;
    w.realSyn = state.RealSyn;
    w.origin = state.OriganalSyntaxNumber;
    w.AppendText(L::kBeginText);

    const platform::XmlDocument doc = ParseScriptXml(input);

    // Each child node of the document element is a script: four fixed records, its
    // statements, then its begin nodes and closing record.
    int32_t current = state.CurrentSyntaxNumber;
    std::vector<MemoryBlock> headers;
    int scripts = 0;
    for (XmlNode script = doc.DocumentElement().FirstChild(); !script.IsNull();
         script = script.NextSibling()) {
        // A node that is not an element has no attributes: its name is empty, its numbers 0.
        const auto [name, typeText, returnTypeText] =
            AttrTexts<3>(script.Attributes(), {"NameAttr", "TypeAttr", "ReTypeAttr"});
        CheckName(name, ++scripts);
        for (int j = 0; j < 4; ++j) {
            w.AppendRecord(FixedRecord(j, current, w));
            current = WrapAdd(current, 1);
        }
        const int32_t f = current;
        const int32_t returnType = NumberOf(returnTypeText);
        const int32_t c = XmlBuild(w, script, current);
        w.realSyn = WrapAdd(w.realSyn, 2);
        w.AppendRecord(BeginCallNode(c, returnType, w));
        w.AppendRecord(BeginNameNode(c, f, w));
        w.AppendRecord(ClosingRecord(f, w.realSyn));
        current = WrapAdd(c, 3);
        headers.push_back(HeaderRecord(name, NumberOf(typeText), returnType, c, w));
    }
    // Known only after the walk; refused after every other refusal.
    CheckRecordCount(static_cast<int64_t>(w.syntax.Size() / L::kSyntaxRecordSize),
                     state.CurrentSyntaxNumber);

    CompileResult result;
    result.SyntaxBlock = std::move(w.syntax);
    result.StrBlock = std::move(w.strings);
    result.LengthIntoStrings = w.length;
    result.CurrentSyntaxNumber = current;
    result.RealSyn = w.realSyn;
    result.HeaderRecords = std::move(headers);
    return result;
}

}  // namespace compiler
