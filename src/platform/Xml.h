#pragma once
// The document model of an XML text, built from the parser's events (XmlParser.h): the
// document element and everything below it. Whitespace-only text is dropped, judged on its
// characters once references are resolved (XML's four: space, tab, CR, LF); comments,
// processing instructions, CDATA sections (even empty ones) and all other text stay as nodes
// without a name, their content not kept: no reader of the model needs it.
// A node is a cheap handle into its document; nodes lie in document order, so a walk in that
// order is a step to the next one.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

class XmlDocument;

class XmlNode {
public:
    XmlNode() = default;

    bool IsNull() const { return doc_ == nullptr; }
    bool IsElement() const;

    // The element's name; empty for every other node.
    std::string_view Name() const;
    // The element's attributes in document order; none for any other node.
    std::span<const XmlAttribute> Attributes() const;
    // The first attribute of that name; empty when missing or when this is not an element.
    std::string_view GetAttribute(std::string_view name) const;

    XmlNode FirstChild() const;
    XmlNode NextSibling() const;
    bool HasChildren() const { return !FirstChild().IsNull(); }

    // The next node in document order (first child, else next sibling, else the next sibling
    // of the nearest ancestor that has one); null after the last node.
    XmlNode Next() const;
    // Levels below the document element, which is at 0.
    int Depth() const;

    bool operator==(const XmlNode& other) const = default;

    struct Data;  // a document's storage, opaque outside Xml.cpp

private:
    friend class XmlDocument;
    XmlNode(const Data* doc, uint32_t index) : doc_(doc), index_(index) {}
    XmlNode At(uint32_t index) const;

    const Data* doc_ = nullptr;
    uint32_t index_ = 0;
};

class XmlDocument {
public:
    XmlDocument();
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    // Parses text as typed (UTF-8, whatever a declaration says). Raises MalformedXmlError for
    // a document that is not well-formed XML (see XmlParser.h) and for an element more than
    // maxDepth levels below the document element.
    static XmlDocument Parse(std::string_view text, int maxDepth);

    XmlNode DocumentElement() const;

private:
    std::unique_ptr<XmlNode::Data> data_;
};

}  // namespace platform
