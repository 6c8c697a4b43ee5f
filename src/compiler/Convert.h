#pragma once
// Convert: the nodes proposed for a script-command XML, numbered from the text of FldStarting.
#include <string>
#include <string_view>
#include <vector>

#include "scenario/ScenarioState.h"

namespace compiler {

// Appends the proposed nodes to the node cache and index and returns the rows of LB_go, in list
// order. Malformed or too deeply nested Input raises before the cache or index changes.
std::vector<std::string> Convert(scenario::ScenarioState& state, std::string_view input,
                                 std::string_view startingText);

}  // namespace compiler
