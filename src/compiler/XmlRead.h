#pragma once
// Renders a script-command XML as parenthesised text: a ScriptCommand as "(", its Command, " ",
// its children's renderings, ")" and "\n"; any other node as its Value attribute and " ".
#include <string>
#include <string_view>

#include "platform/Xml.h"

namespace compiler {

// Returns textSoFar followed by the rendering of the child nodes of `node`, depth-first in
// document order. Raises MissingObjectError for a null node.
std::string XmlRead(const platform::XmlNode& node, std::string_view textSoFar);

}  // namespace compiler
