#include "compiler/ScriptXml.h"

#include <string>

#include "platform/Errors.h"
#include "platform/TextNumber.h"

namespace compiler {

platform::XmlDocument ParseScriptXml(std::string_view input) {
    return platform::XmlDocument::Parse(input);
}

void CheckNesting(const platform::XmlDocument& doc) {
    const pugi::xml_node root = doc.DocumentElement().Raw();
    if (!root) {
        return;
    }
    // Iterative pre-order walk: the depth of the input must not reach the call stack.
    pugi::xml_node node = root.first_child();
    int depth = 1;  // level of `node`; the document element's children are level 1
    while (node) {
        if (node.type() == pugi::node_element && depth > kMaxNestingDepth) {
            throw platform::RefusedError(
                "Input nests its elements more than " + std::to_string(kMaxNestingDepth) +
                " levels deep below the document element (a script element is level 1); "
                "Build, Convert and the text rendering refuse deeper nesting.");
        }
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (!node || node == root) {
            break;
        }
        node = node.next_sibling();
    }
}

bool HasName(const platform::XmlNode& node, std::string_view name) {
    const pugi::xml_node raw = node.Raw();
    return raw.type() == pugi::node_element && name == raw.name();
}

std::string AttrText(const platform::XmlNode& node, std::string_view name) {
    return std::string(AttrView(node, name));
}

std::string_view AttrView(const platform::XmlNode& node, std::string_view name) {
    const pugi::xml_node raw = node.Raw();
    if (raw.type() != pugi::node_element) {
        return {};
    }
    for (pugi::xml_attribute a = raw.first_attribute(); a; a = a.next_attribute()) {
        if (name == a.name()) {
            return a.value();
        }
    }
    return {};
}

int32_t AttrNumber(const platform::XmlNode& node, std::string_view name) {
    return platform::ToInt32(platform::Val(AttrView(node, name)));
}

}  // namespace compiler
