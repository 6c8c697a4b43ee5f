#pragma once
// Reading the script-command XML: parse, attributes as texts and numbers, statement names, and
// the one nesting limit every walker of this XML uses.
#include <cstdint>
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

// Refuses (RefusedError) a document nested deeper than kMaxNestingDepth, before any walk.
void CheckNesting(const platform::XmlDocument& doc);

// Whether the node is an element of exactly this name (byte for byte). A node that is not an
// element has the empty name, so a processing instruction never matches.
bool HasName(const platform::XmlNode& node, std::string_view name);

// An attribute as text; missing (or asked of a non-element): empty.
std::string AttrText(const platform::XmlNode& node, std::string_view name);
// The same without a copy; valid while the document lives.
std::string_view AttrView(const platform::XmlNode& node, std::string_view name);
// An attribute through Val and the conversion to a 32-bit integer; missing: 0.
int32_t AttrNumber(const platform::XmlNode& node, std::string_view name);

}  // namespace compiler
