#pragma once
// The node view's look-up: from the selected row's text to the eight detail texts, or the
// message for a node that does not exist. Qt-free so it is tested without a display.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "scenario/ScenarioState.h"

namespace app {

inline constexpr std::string_view kNodeMissingMessage =
    "The item you selected does not exist, please include details on the map, script, and syntax "
    "in a error report.";

struct NodeViewResult {
    std::optional<std::array<std::string, 8>> fields;  // in the order of the detail fields
    std::string message;                               // set when fields is empty
};

NodeViewResult LookupNode(const scenario::ScenarioState& state, std::string_view rowText);

}  // namespace app
