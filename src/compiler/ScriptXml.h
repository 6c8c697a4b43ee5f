#pragma once
// Reading the script-command XML: the parse with the one nesting limit every reader of it
// relies on, attributes as texts, numbers and truth values, and the statement names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Xml.h"
#include "scenario/MetaLayout.h"

namespace compiler {

// Element levels allowed below the document element (a script element is level 1). The
// readers recurse no deeper than this.
inline constexpr int kMaxNestingDepth = 1000;

inline constexpr std::string_view kScriptCommand = "ScriptCommand";
inline constexpr std::string_view kScriptValue = "ScriptValue";
inline constexpr std::string_view kGlobalValue = "GlobalValue";

// Parses Input as the characters it holds, whitespace-only text dropped. Raises
// MalformedXmlError ("Input is not well-formed: ... (line 1, column 5)") for a document that is
// not well-formed or nests deeper than kMaxNestingDepth.
platform::XmlDocument ParseScriptXml(std::string_view input);

// Whether the node is an element of exactly this name (byte for byte). Every other node has the
// empty name, so a processing instruction never matches.
inline bool HasName(const platform::XmlNode& node, std::string_view name) {
    return node.IsElement() && node.Name() == name;
}

// An attribute as text; missing (or asked of a node that is not an element): empty.
inline std::string_view AttrView(const platform::XmlNode& node, std::string_view name) {
    return node.GetAttribute(name);
}
inline std::string AttrText(const platform::XmlNode& node, std::string_view name) {
    return std::string(node.GetAttribute(name));
}

// A text through Val and the conversion to a 32-bit integer; the empty text gives 0.
int32_t NumberOf(std::string_view text);

// The value field of the literal "true" or "false", matched as typed (by case); none for any
// other text.
inline std::optional<int32_t> TruthValue(std::string_view text) {
    if (text == "true") return scenario::layout::kTrueValue;
    if (text == "false") return scenario::layout::kFalseValue;
    return std::nullopt;
}

// An attribute through NumberOf; missing: 0.
inline int32_t AttrNumber(const platform::XmlNode& node, std::string_view name) {
    return NumberOf(node.GetAttribute(name));
}

// Several attributes of one element in one pass over its attributes, as GetAttribute reads
// each: the first attribute of a name counts; missing: "". The names must be distinct.
template <std::size_t N>
std::array<std::string_view, N> AttrTexts(std::span<const platform::XmlAttribute> attributes,
                                          const std::array<std::string_view, N>& names) {
    std::array<std::string_view, N> values{};
    std::array<bool, N> found{};
    std::size_t left = N;
    std::size_t expected = 0;  // attributes mostly come in the order asked for: try that first
    for (std::size_t k = 0; k < attributes.size() && left > 0; ++k) {
        const std::string_view name = attributes[k].name;
        std::size_t i = expected;
        if (i >= N || found[i] || names[i] != name) {
            for (i = 0; i < N && (found[i] || names[i] != name); ++i) {
            }
        }
        if (i < N) {
            values[i] = attributes[k].value;
            found[i] = true;
            --left;
            expected = i + 1;
        }
    }
    return values;
}

}  // namespace compiler
