#include "compiler/XmlRead.h"

#include "compiler/ScriptXml.h"
#include "platform/Errors.h"

namespace compiler {

namespace {

constexpr std::string_view kLineEnd = "\n";

// Refuses before any rendering; iterative so the check itself never recurses.
void CheckSubtreeNesting(const pugi::xml_node top) {
    pugi::xml_node node = top.first_child();
    int depth = 1;
    while (node) {
        if (node.type() == pugi::node_element && depth > kMaxNestingDepth) {
            throw platform::RefusedError(
                "The XML to render nests its elements more than " +
                std::to_string(kMaxNestingDepth) + " levels deep; the text rendering refuses "
                "deeper nesting.");
        }
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && node != top && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (!node || node == top) {
            break;
        }
        node = node.next_sibling();
    }
}

// Appends to one buffer, so the rendering stays linear in its length.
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
        throw platform::MissingObjectError("XmlRead was given no XML node to render.");
    }
    CheckSubtreeNesting(node.Raw());
    std::string out(textSoFar);
    Render(node, out);
    return out;
}

}  // namespace compiler
