#pragma once
// A thin XML document model over pugixml. Whitespace-only text is dropped on parse; comments,
// processing instructions, CDATA and other text stay as child nodes; the declaration and a
// DOCTYPE stay as document-level nodes and are saved back. Malformed XML raises
// MalformedXmlError with the parser's description, line and column (columns count characters).
// Besides what pugixml refuses, a document with more than one top-level element, with text or
// CDATA other than whitespace outside the root, or with an attribute repeated on one element is
// malformed. No entity beyond XML's predefined ones is expanded (a reference to a declared one
// stays as its text) and nothing outside the document is ever read.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/FileReplace.h"

namespace platform {

class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : node_(node) {}

    bool IsNull() const { return !node_; }
    bool IsElement() const { return node_.type() == pugi::node_element; }

    // The element's name; the empty text for every node that is not an element.
    std::string Name() const;
    // The node's own value (the text of a text node, the body of a comment); empty for an
    // element. SetValue raises MissingObjectError on an element or a null node.
    std::string Value() const;
    void SetValue(std::string_view value);
    // The attribute's text; empty when missing or when this node is not an element.
    std::string GetAttribute(std::string_view name) const;

    // Child access. ChildCount and Child(i) walk the children: use FirstChild/NextSibling to
    // walk all of them in linear time. Child(i) past the last raises OutOfBoundsError.
    std::size_t ChildCount() const;
    XmlNode Child(std::size_t index) const;
    XmlNode FirstChild() const { return XmlNode(node_.first_child()); }
    XmlNode LastChild() const { return XmlNode(node_.last_child()); }
    XmlNode NextSibling() const { return XmlNode(node_.next_sibling()); }
    XmlNode Parent() const { return XmlNode(node_.parent()); }
    bool HasChildren() const { return static_cast<bool>(node_.first_child()); }

    // Appends a new element or text node as the last child and returns it; raises
    // MissingObjectError where no child can go (a text node, a null node).
    XmlNode AppendElement(std::string_view name);
    XmlNode AppendText(std::string_view text);

    pugi::xml_node Raw() const { return node_; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

private:
    pugi::xml_node node_;
};

// An element's attributes in document order, as the parse's check read them: each one and its
// name (zero-terminated). Valid during the Visit call it is handed to.
struct XmlAttributeList {
    std::span<const pugi::xml_attribute> attributes;
    std::span<const char* const> names;
};

// Sees the nodes of a document while XmlDocument::Parse checks it (see there).
class XmlVisitor {
public:
    virtual ~XmlVisitor() = default;
    // Every node below the document node, in document order; the document's own children
    // (the root element among them) are at depth 0. A node that is not an element has no
    // attributes.
    virtual void Visit(const pugi::xml_node& node, int depth,
                       const XmlAttributeList& attributes) = 0;
};

class XmlDocument {
public:
    XmlDocument();
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    // Parses UTF-8 text (whatever its declaration says).
    static XmlDocument Parse(std::string_view text);
    // The same, showing each node to the visitor in the walk that checks it, while the node is
    // fresh in the cache. Malformed XML raises MalformedXmlError even when the visitor has seen
    // part of it. If Visit throws, it is called no more, and its exception is raised once the
    // whole document has been found well-formed.
    static XmlDocument Parse(std::string_view text, XmlVisitor& visitor);
    // Parses a file in the encoding it declares or carries (a BOM or a Latin-1 declaration);
    // SaveFile and Serialize write that encoding back.
    static XmlDocument LoadFile(const std::filesystem::path& path);
    static XmlDocument ParseBytes(std::string_view bytes);  // as LoadFile, from memory

    XmlNode DocumentElement() const;
    XmlNode Document() const;  // the document node: declaration, DOCTYPE, root, ...

    // The whole document with a tab indent, in the encoding it was read in.
    std::string Serialize() const;
    // The same into `out`, whose bytes it replaces: a buffer that is no longer needed (the bytes
    // the document was read from) serves again, without a fresh file-sized allocation.
    void Serialize(std::string& out) const;
    // Saves Serialize's bytes over the file, all or nothing.
    void SaveFile(const std::filesystem::path& path, FileSystemSeam& fs = RealFileSystem()) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
