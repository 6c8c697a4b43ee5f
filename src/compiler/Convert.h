#pragma once
// Convert: the nodes proposed for a script-command XML, numbered from the text of FldStarting.
#include <string>
#include <string_view>
#include <vector>

#include "scenario/ScenarioState.h"

namespace compiler {

// Appends the proposed nodes to the node cache (post-order) and sets their node index entries,
// then returns the rows of LB_go as the list stands at the end of the click, top to bottom:
// each script's two begin rows went in at rows 0 and 1, so the last script's begin rows come
// first and the first script's last, followed by every script's statement rows in pre-order and
// document order. The window fills the emptied list with these rows in one go.
// Identities are 32-bit and wrap modulo 2^32. Malformed or too deeply nested Input raises
// MalformedXmlError before the cache or index changes.
std::vector<std::string> Convert(scenario::ScenarioState& state, std::string_view input,
                                 std::string_view startingText);

}  // namespace compiler
