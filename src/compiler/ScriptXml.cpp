#include "compiler/ScriptXml.h"

#include <string>

#include "platform/Errors.h"
#include "platform/TextNumber.h"

namespace compiler {

// Input is read as UTF-8 whatever its declaration says; texts keep their UTF-8 bytes.
platform::XmlDocument ParseScriptXml(std::string_view input) {
    return platform::XmlDocument::Parse(input);
}

platform::XmlDocument ParseScriptXml(std::string_view input, platform::XmlVisitor& visitor) {
    return platform::XmlDocument::Parse(input, visitor);
}

void detail::RefuseDeepNesting() {
    throw platform::RefusedError(
        "Input nests its elements more than " + std::to_string(kMaxNestingDepth) +
        " levels deep below the document element (a script element is level 1). Flatten the "
        "deepest commands; nothing was changed.");
}

void CheckNesting(const platform::XmlDocument& doc) {
    WalkBelowRoot(doc, [](const pugi::xml_node&, int) {});
}

std::string AttrText(const platform::XmlNode& node, std::string_view name) {
    return std::string(AttrView(node, name));
}

std::string_view AttrView(const platform::XmlNode& node, const char* name) {
    const pugi::xml_node raw = node.Raw();
    if (raw.type() != pugi::node_element) {
        return {};
    }
    return raw.attribute(name).value();  // the first attribute of that name; "" when missing
}

std::string_view AttrView(const platform::XmlNode& node, std::string_view name) {
    return AttrView(node, std::string(name).c_str());
}

int32_t NumberOf(std::string_view text) { return platform::ToInt32(platform::Val(text)); }

int32_t AttrNumber(const platform::XmlNode& node, const char* name) {
    const pugi::xml_node raw = node.Raw();
    return raw.type() == pugi::node_element ? NumberOf(raw.attribute(name).value()) : 0;
}

int32_t AttrNumber(const platform::XmlNode& node, std::string_view name) {
    return NumberOf(AttrView(node, name));
}

}  // namespace compiler
