// The text rendering of a script-command XML.
#include "compiler/XmlRead.h"

#include <string>

#include "compiler/ScriptXml.h"
#include "platform/Errors.h"

namespace compiler {

namespace {

constexpr std::string_view kLineEnd = "\n";

// Appends to one buffer, so the rendering stays linear in its length. The parse bounds the
// depth of the recursion.
void Render(const platform::XmlNode& node, std::string& out) {
    for (platform::XmlNode child = node.FirstChild(); !child.IsNull();
         child = child.NextSibling()) {
        const bool isCommand = HasName(child, kScriptCommand);
        if (isCommand) {
            out += '(';
            out += AttrView(child, "Command");
        } else {
            out += AttrView(child, "Value");
        }
        out += ' ';
        Render(child, out);
        if (isCommand) {
            out += ')';
            out += kLineEnd;
        }
    }
}

}  // namespace

std::string XmlRead(const platform::XmlNode& node, std::string_view textSoFar) {
    if (node.IsNull()) {
        throw platform::MissingObjectError("the text rendering was given no XML node");
    }
    std::string out(textSoFar);
    Render(node, out);
    return out;
}

}  // namespace compiler
