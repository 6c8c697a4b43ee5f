// The node view: the eight detail texts of the node a row of the list names, or its message.
#include "app/NodeView.h"

#include <cstddef>
#include <cstdint>

#include "platform/TextNumber.h"

namespace app {

namespace {

constexpr int32_t kNotInIndex = -1;
constexpr std::string_view kUselessText = "useless";

}  // namespace

NodeViewResult LookupNode(const scenario::ScenarioState& state, std::string_view rowText) {
    const int32_t identity = platform::ToInt32(platform::Val(rowText));
    const auto entry = state.SyntaxByIdent.find(identity);
    const int32_t position = entry == state.SyntaxByIdent.end() ? kNotInIndex : entry->second;
    // A stale or foreign position is reported like a missing identity, never read.
    if (position < 0 || static_cast<std::size_t>(position) >= state.SyntaxCache.size()) {
        return NodeViewResult{std::nullopt, std::string(kNodeMissingMessage)};
    }
    const scenario::Syntax& node = state.SyntaxCache[static_cast<std::size_t>(position)];
    return NodeViewResult{
        std::array<std::string, 8>{
            platform::Str(node.ExpIdentity),
            platform::Str(node.EngineIdentity),
            platform::Str(node.ValueType),
            platform::Str(node.ExpType),
            platform::Str(node.SibExpPointer),
            std::string(kUselessText),
            platform::Str(node.ScriptValue),
            platform::Str(node.KidExpPointer),
        },
        {}};
}

}  // namespace app
