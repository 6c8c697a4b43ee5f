#pragma once
// Reading the script-command XML: parse, attributes as texts and numbers, statement names, and
// the one nesting limit every walker of this XML uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Xml.h"

namespace compiler {

// Element levels allowed below the document element (a script element is level 1).
inline constexpr int kMaxNestingDepth = 1000;

inline constexpr std::string_view kScriptCommand = "ScriptCommand";
inline constexpr std::string_view kScriptValue = "ScriptValue";
inline constexpr std::string_view kGlobalValue = "GlobalValue";

// Parses Input as UTF-8 with whitespace-only text dropped. Raises MalformedXmlError.
platform::XmlDocument ParseScriptXml(std::string_view input);
// The same, showing every node to the visitor in the parse's own walk (see XmlDocument::Parse).
platform::XmlDocument ParseScriptXml(std::string_view input, platform::XmlVisitor& visitor);

// Byte-for-byte equality of a text with a zero-terminated one, stopping at the first byte
// that differs (most names differ from a literal early), without measuring either.
inline bool SameText(std::string_view a, const char* b) {
    for (const char c : a) {
        if (*b == '\0' || *b != c) {
            return false;
        }
        ++b;
    }
    return *b == '\0';
}

namespace detail {
[[noreturn]] void RefuseDeepNesting();
}  // namespace detail

// Visits every node below the document element in document order, as visit(node, level) with
// a script element at level 1. Refuses (RefusedError) the first element deeper than
// kMaxNestingDepth when the walk reaches it. pugixml's traversal is iterative, and it reaches
// the nodes without a library call per step.
template <class Visit>
void WalkBelowRoot(const platform::XmlDocument& doc, Visit&& visit) {
    struct Walker : pugi::xml_tree_walker {
        explicit Walker(Visit& v) : visit(v) {}
        bool for_each(pugi::xml_node& node) override {
            const int level = depth() + 1;
            if (level > kMaxNestingDepth && node.type() == pugi::node_element) {
                detail::RefuseDeepNesting();
            }
            visit(static_cast<const pugi::xml_node&>(node), level);
            return true;
        }
        Visit& visit;
    };
    pugi::xml_node root = doc.DocumentElement().Raw();
    Walker walker(visit);
    root.traverse(walker);
}

// Refuses (RefusedError) a document nested deeper than kMaxNestingDepth, before any walk.
void CheckNesting(const platform::XmlDocument& doc);

// Whether the node is an element of exactly this name (byte for byte). A node that is not an
// element has the empty name, so a processing instruction never matches.
inline bool HasName(const platform::XmlNode& node, std::string_view name) {
    const pugi::xml_node raw = node.Raw();
    return raw.type() == pugi::node_element && SameText(name, raw.name());
}

// An attribute as text; missing (or asked of a non-element): empty.
std::string AttrText(const platform::XmlNode& node, std::string_view name);
// The same without a copy; valid while the document lives.
std::string_view AttrView(const platform::XmlNode& node, std::string_view name);
std::string_view AttrView(const platform::XmlNode& node, const char* name);
// An attribute through Val and the conversion to a 32-bit integer; missing: 0.
int32_t AttrNumber(const platform::XmlNode& node, std::string_view name);
int32_t AttrNumber(const platform::XmlNode& node, const char* name);
// A text through Val and the conversion to a 32-bit integer.
int32_t NumberOf(std::string_view text);
// Zero-terminated. Short decimal integers, the common case, are read here as Val reads them,
// without its general path.
inline int32_t NumberOf(const char* text) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative || *p == '+') {
        ++p;
    }
    int32_t value = 0;
    int digits = 0;
    for (; digits < 9 && *p >= '0' && *p <= '9'; ++p, ++digits) {
        value = value * 10 + (*p - '0');
    }
    if (*p == '\0' && digits > 0) {
        return negative ? -value : value;
    }
    return NumberOf(std::string_view(text));
}

// Several attributes of one node in one pass over its attributes, as AttrView reads each: the
// first attribute of a name counts; missing, or asked of a non-element: "". The names must be
// distinct. The texts are zero-terminated and live as long as the document.
template <std::size_t N>
std::array<const char*, N> AttrTexts(const platform::XmlNode& node,
                                     const std::array<std::string_view, N>& names) {
    std::array<const char*, N> values;
    values.fill("");
    std::array<bool, N> found{};
    const pugi::xml_node raw = node.Raw();
    if (raw.type() != pugi::node_element) {
        return values;
    }
    std::size_t left = N;
    std::size_t expected = 0;  // attributes mostly come in the order asked for: try that first
    // A null attribute's name is "", and no attribute has an empty name: that ends the list.
    for (pugi::xml_attribute a = raw.first_attribute(); left > 0; a = a.next_attribute()) {
        const char* name = a.name();
        if (*name == '\0') {
            break;
        }
        std::size_t i = expected;
        if (i >= N || found[i] || !SameText(names[i], name)) {
            for (i = 0; i < N && (found[i] || !SameText(names[i], name)); ++i) {
            }
        }
        if (i < N) {
            values[i] = a.value();
            found[i] = true;
            --left;
            expected = i + 1;
        }
    }
    return values;
}

// The same over the attributes the parse's check read (see platform::XmlVisitor), without
// walking them again.
template <std::size_t N>
std::array<const char*, N> AttrTexts(const platform::XmlAttributeList& list,
                                     const std::array<std::string_view, N>& names) {
    std::array<const char*, N> values;
    values.fill("");
    std::array<bool, N> found{};
    std::size_t left = N;
    std::size_t expected = 0;  // attributes mostly come in the order asked for: try that first
    for (std::size_t k = 0; k < list.names.size() && left > 0; ++k) {
        const char* name = list.names[k];
        std::size_t i = expected;
        if (i >= N || found[i] || !SameText(names[i], name)) {
            for (i = 0; i < N && (found[i] || !SameText(names[i], name)); ++i) {
            }
        }
        if (i < N) {
            values[i] = list.attributes[k].value();
            found[i] = true;
            --left;
            expected = i + 1;
        }
    }
    return values;
}

}  // namespace compiler
