#pragma once
// Deeply nested documents, for the tests of the one nesting limit and of the readers below it.
#include <string>
#include <string_view>

namespace testsupport {

// "<r><e><e>inner</e></e></r>": `levels` elements below the document element, each inside the
// one before, the innermost holding `inner`. `startTag` is each element's start tag; its end tag
// is made from the name in it.
inline std::string NestedXml(int levels, std::string_view inner = "", std::string_view startTag = "<e>") {
    const std::string_view name = startTag.substr(1, startTag.find_first_of(" \t\r\n/>", 1) - 1);
    const std::string endTag = "</" + std::string(name) + ">";
    std::string xml = "<r>";
    for (int i = 0; i < levels; ++i) xml += startTag;
    xml += inner;
    for (int i = 0; i < levels; ++i) xml += endTag;
    return xml + "</r>";
}

}  // namespace testsupport
