#include "compiler/XmlRead.h"

#include <string>

#include "compiler/ScriptXml.h"
#include "platform/Errors.h"

namespace compiler {

namespace {

constexpr std::string_view kLineEnd = "\n";

[[noreturn]] void RefuseNesting() {
    throw platform::RefusedError("The XML to render nests its elements more than " +
                                 std::to_string(kMaxNestingDepth) +
                                 " levels deep; the text rendering refuses deeper nesting.");
}

// Appends to one buffer, so the rendering stays linear in its length. The children of `node`
// are at level `level`; the limit keeps the recursion off the end of the stack.
void Render(const platform::XmlNode& node, std::string& out, int level) {
    for (platform::XmlNode child = node.FirstChild(); !child.IsNull();
         child = child.NextSibling()) {
        if (level > kMaxNestingDepth && child.IsElement()) {
            RefuseNesting();
        }
        const bool isCommand = HasName(child, kScriptCommand);
        if (isCommand) {
            out += '(';
            out += AttrView(child, "Command");
        } else {
            out += AttrView(child, "Value");
        }
        out += ' ';
        Render(child, out, level + 1);
        if (isCommand) {
            out += ')';
            out += kLineEnd;
        }
    }
}

}  // namespace

std::string XmlRead(const platform::XmlNode& node, std::string_view textSoFar) {
    if (node.IsNull()) {
        throw platform::MissingObjectError("XmlRead was given no XML node to render.");
    }
    std::string out(textSoFar);
    Render(node, out, 1);
    return out;
}

}  // namespace compiler
