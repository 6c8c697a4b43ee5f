// Convert: the nodes proposed for Input, with their rows and their node index entries.
#include "compiler/Convert.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "compiler/ScriptXml.h"
#include "platform/TextNumber.h"
#include "platform/Xml.h"
#include "scenario/MetaLayout.h"

namespace compiler {

namespace {

namespace L = scenario::layout;

// The counter runs unsigned so that it wraps modulo 2^32 without signed overflow; a node keeps
// the two's complement reading of it.
using Counter = uint32_t;

int32_t AsIdentity(Counter c) { return static_cast<int32_t>(c); }

// A command's name node as Convert proposes it; the begin name node takes kValueTypeName, as
// every name node of the built file does.
constexpr int32_t kCommandNameValueType = 3;
// After a script's begin name node the counter skips five identities.
constexpr Counter kScriptGap = 6;

struct Walk {
    std::vector<std::string> statementRows;  // appended at the end of the list
    std::vector<scenario::Syntax> nodes;     // in the order they go into the node cache
};

void FillValue(scenario::Syntax& p, const platform::XmlNode& x) {
    p.ValueType = AttrNumber(x, "ValueType");
    p.ExpType = AttrNumber(x, "ExpType");
    switch (p.ValueType) {
        case L::kValueTypeFloat:
        case L::kValueTypeInt16:
        case L::kValueTypeInt32:
            p.ScriptValue = AttrNumber(x, "Value");
            return;
        default:
            break;
    }
    const std::string_view value = AttrView(x, "Value");
    const std::optional<int32_t> truth =
        p.ValueType == L::kValueTypeBoolean ? TruthValue(value) : std::nullopt;
    if (truth) {
        p.ScriptValue = *truth;
    } else {
        p.Command = std::string(value);
    }
}

// Turns the child nodes of `element` into nodes: rows in pre-order, nodes in post-order.
// The parse bounds the depth of the recursion.
Counter XmlTry(const platform::XmlNode& element, Walk& walk, Counter c) {
    for (platform::XmlNode x = element.FirstChild(); !x.IsNull(); x = x.NextSibling()) {
        const bool isCommand = HasName(x, kScriptCommand);
        scenario::Syntax p;
        scenario::Syntax q;
        p.ExpIdentity = AsIdentity(c++);
        walk.statementRows.push_back(platform::Str(p.ExpIdentity));
        if (isCommand) {
            const std::string_view command = AttrView(x, "Command");
            const int32_t engineId = AttrNumber(x, "EngineId");
            p.Command = std::string(command);
            p.EngineIdentity = engineId;
            p.ValueType = AttrNumber(x, "ValueType");
            p.ExpType = L::kExpTypeCall;
            p.KidExpPointer = AsIdentity(c);

            q.ExpIdentity = AsIdentity(c++);
            q.Command = std::string(command);
            q.EngineIdentity = engineId;
            q.ValueType = kCommandNameValueType;
            q.ExpType = L::kExpTypeValue;
            walk.statementRows.push_back(platform::Str(q.ExpIdentity));
        } else {
            FillValue(p, x);
        }
        if (x.HasChildren()) {
            if (isCommand) {
                q.SibExpPointer = AsIdentity(c);
            }
            c = XmlTry(x, walk, c);
        }
        if (!x.NextSibling().IsNull()) {
            p.SibExpPointer = AsIdentity(c);
        }
        walk.nodes.push_back(std::move(p));
        if (isCommand) {
            walk.nodes.push_back(std::move(q));
        }
    }
    return c;
}

}  // namespace

std::vector<std::string> Convert(scenario::ScenarioState& state, std::string_view input,
                                 std::string_view startingText) {
    const Counter start = static_cast<Counter>(platform::ToInt32(platform::Val(startingText)));
    const platform::XmlDocument doc = ParseScriptXml(input);
    const platform::XmlNode root = doc.DocumentElement();

    // Everything is prepared here; the state changes only once the walk is done.
    Walk walk;
    std::vector<std::pair<std::string, std::string>> beginRows;  // per script, in document order
    Counter c = start;
    for (platform::XmlNode script = root.FirstChild(); !script.IsNull();
         script = script.NextSibling()) {
        const int32_t type = AttrNumber(script, "TypeAttr");
        c = XmlTry(script, walk, c);

        const Counter a = c;
        scenario::Syntax beginCall;
        beginCall.ExpIdentity = AsIdentity(a);
        beginCall.EngineIdentity = 0;
        beginCall.ExpType = L::kExpTypeCall;
        beginCall.ValueType = type;
        beginCall.KidExpPointer = AsIdentity(a + 1);
        beginCall.Command = std::string(L::kBeginText);

        scenario::Syntax beginName;
        beginName.ExpIdentity = AsIdentity(a + 1);
        beginName.EngineIdentity = 0;
        beginName.ExpType = L::kExpTypeValue;
        beginName.ValueType = L::kValueTypeName;
        beginName.SibExpPointer = AsIdentity(start);
        beginName.Command = std::string(L::kBeginText);

        beginRows.emplace_back(platform::Str(beginCall.ExpIdentity),
                               platform::Str(beginName.ExpIdentity));
        walk.nodes.push_back(std::move(beginCall));
        walk.nodes.push_back(std::move(beginName));
        c = a + 1 + kScriptGap;
    }

    // Each script's begin rows were inserted at rows 0 and 1: the last script's stand on top.
    std::vector<std::string> rows;
    rows.reserve(beginRows.size() * 2 + walk.statementRows.size());
    for (auto it = beginRows.rbegin(); it != beginRows.rend(); ++it) {
        rows.push_back(std::move(it->first));
        rows.push_back(std::move(it->second));
    }
    for (std::string& row : walk.statementRows) {
        rows.push_back(std::move(row));
    }

    state.SyntaxCache.reserve(state.SyntaxCache.size() + walk.nodes.size());
    state.SyntaxByIdent.reserve(state.SyntaxByIdent.size() + walk.nodes.size());
    for (scenario::Syntax& node : walk.nodes) {
        const int32_t identity = node.ExpIdentity;
        state.SyntaxCache.push_back(std::move(node));
        state.SyntaxByIdent[identity] = static_cast<int32_t>(state.SyntaxCache.size() - 1);
    }
    return rows;
}

}  // namespace compiler
