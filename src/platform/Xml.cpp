// The document model of an XML text, built from the parser's events.
#include "platform/Xml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/XmlParser.h"

namespace platform {

namespace {

// Turns parser events into a flat array of nodes linked by index, then lets XmlNode handles walk
// it. Parse feeds a Builder, which appends each node when its markup or text is complete and keeps
// the open elements on a stack to find parents. Names and attribute values are copied into the
// document's own TextStore, so the input text need not outlive parsing. Indexes are used because
// the node vector may move as it grows; kNone marks a missing link.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keeps the document's texts in a few large blocks, so that views of them stay valid and a
// node costs no allocation of its own.
class TextStore {
public:
    std::string_view Keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) {
            // A text longer than a block gets a block of exactly its size. What remained of the
            // previous block is left unused, and earlier blocks never move or shrink.
            const std::size_t size = std::max(kBlock, text.size());
            blocks_.push_back(std::make_unique<char[]>(size));
            at_ = blocks_.back().get();
            left_ = size;
        }
        std::memcpy(at_, text.data(), text.size());
        const std::string_view kept(at_, text.size());
        at_ += text.size();
        left_ -= text.size();
        return kept;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* at_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace

struct XmlNode::Data {
    struct Node {
        bool element = false;
        int depth = 0;
        uint32_t firstChild = kNone;
        uint32_t lastChild = kNone;
        uint32_t nextSibling = kNone;
        // The element's attributes are a contiguous run in the shared attributes vector, starting
        // here.
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        std::string_view name;
    };
    std::vector<Node> nodes;  // in document order; the document element first
    std::vector<XmlAttribute> attributes;
    TextStore texts;
};

namespace {

using Data = XmlNode::Data;

// Builds the model from the parser's events.
class Builder final : public XmlHandler {
public:
    Builder(Data& data, int maxDepth) : data_(data), maxDepth_(maxDepth) {}

    void StartElement(const char* name, const char** attributes) override {
        // Pending text precedes this element, so it must take its index first; document order
        // depends on this.
        EndText();
        // The number of open ancestors is the depth: 0 for the document element. With maxDepth 2,
        // an element at depth 3 throws.
        const int depth = static_cast<int>(open_.size());
        if (depth > maxDepth_) {
            const XmlPosition at = EventPosition();
            throw MalformedXmlError("nests its elements more than " + std::to_string(maxDepth_) +
                                        " levels below the document element (line " +
                                        std::to_string(at.line) + ", column " +
                                        std::to_string(at.column) + ")",
                                    at.line, at.column);
        }
        // The reference stays valid through this method because only attributes and texts grow
        // after it; another Add could move the nodes.
        Data::Node& node = Add();
        node.element = true;
        node.name = data_.texts.Keep(name);
        node.firstAttribute = static_cast<uint32_t>(data_.attributes.size());
        for (const char** a = attributes; *a; a += 2) {
            data_.attributes.push_back({data_.texts.Keep(a[0]), data_.texts.Keep(a[1])});
        }
        node.attributeCount = static_cast<uint32_t>(data_.attributes.size()) - node.firstAttribute;
        // Pushed only after Add, which takes the top of the stack as the parent.
        open_.push_back(static_cast<uint32_t>(data_.nodes.size() - 1));
    }

    void EndElement() override {
        // Flushed before the pop, so trailing text becomes a child of the element that is ending.
        EndText();
        open_.pop_back();
    }

    void CharacterData(std::string_view text) override {
        // Text may arrive in several pieces; one non-blank piece is enough to make the whole run a
        // node.
        textHasContent_ = textHasContent_ || !std::all_of(text.begin(), text.end(), IsXmlSpace);
    }

    // Text before the section becomes its own node, separate from the one for the section.
    void StartCdata() override { EndText(); }

    // A CDATA section is a node even when empty or blank.
    void EndCdata() override {
        Add();
        // The section's characters may have set the flag; clearing it keeps them from producing a
        // second node.
        textHasContent_ = false;
    }

    void Comment(const char*) override { AddOther(); }

    void ProcessingInstruction(const char*, const char*) override { AddOther(); }

private:
    // Outside the document element only comments and instructions can occur: they are not kept.
    void AddOther() {
        EndText();
        if (!open_.empty()) Add();
    }

    // The text since the last markup becomes a node unless it is whitespace only.
    void EndText() {
        if (textHasContent_) Add();
        textHasContent_ = false;
    }

    // Appends a node under the innermost open element. Its lastChild allows linking a new sibling
    // in constant time: the first child sets firstChild, later ones hang on the previous child's
    // nextSibling.
    Data::Node& Add() {
        const auto index = static_cast<uint32_t>(data_.nodes.size());
        Data::Node node;
        node.depth = static_cast<int>(open_.size());
        if (!open_.empty()) {
            Data::Node& parent = data_.nodes[open_.back()];
            if (parent.lastChild == kNone) {
                parent.firstChild = index;
            } else {
                data_.nodes[parent.lastChild].nextSibling = index;
            }
            parent.lastChild = index;
        }
        data_.nodes.push_back(node);
        return data_.nodes.back();
    }

    Data& data_;
    const int maxDepth_;
    std::vector<uint32_t> open_;   // the elements not yet ended, outermost first
    bool textHasContent_ = false;  // character data since the last markup, not all whitespace
};

}  // namespace

// ---- XmlNode ----

XmlNode XmlNode::At(uint32_t index) const {
    return index == kNone ? XmlNode() : XmlNode(doc_, index);
}

bool XmlNode::IsElement() const { return !IsNull() && doc_->nodes[index_].element; }

std::string_view XmlNode::Name() const { return IsNull() ? std::string_view() : doc_->nodes[index_].name; }

std::span<const XmlAttribute> XmlNode::Attributes() const {
    if (IsNull()) return {};
    const Data::Node& n = doc_->nodes[index_];
    return std::span<const XmlAttribute>(doc_->attributes).subspan(n.firstAttribute, n.attributeCount);
}

// A missing attribute and one with an empty value give the same result.
std::string_view XmlNode::GetAttribute(std::string_view name) const {
    for (const XmlAttribute& a : Attributes()) {
        if (a.name == name) return a.value;
    }
    return {};
}

XmlNode XmlNode::FirstChild() const { return IsNull() ? XmlNode() : At(doc_->nodes[index_].firstChild); }

XmlNode XmlNode::NextSibling() const { return IsNull() ? XmlNode() : At(doc_->nodes[index_].nextSibling); }

// Nodes are stored in document order, so the following index is the next node, whatever its depth.
XmlNode XmlNode::Next() const {
    if (IsNull() || index_ + 1 >= doc_->nodes.size()) return XmlNode();
    return XmlNode(doc_, index_ + 1);
}

// Needs a node that is not null, since it reads the document directly.
int XmlNode::Depth() const { return doc_->nodes[index_].depth; }

// ---- XmlDocument ----

XmlDocument::XmlDocument() : data_(std::make_unique<XmlNode::Data>()) {}
// Defined here, where Data is complete, as unique_ptr needs for deletion. Moving hands over the
// heap-allocated Data itself, so existing handles and views into it stay valid.
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::Parse(std::string_view text, int maxDepth) {
    XmlDocument d;
    // The builder writes straight into the document's data. If parsing throws, the partly built
    // document is destroyed with d.
    Builder builder(*d.data_, maxDepth);
    ParseXml(text, XmlSource::Characters, builder);
    return d;
}

XmlNode XmlDocument::DocumentElement() const {
    // Nothing outside the document element is stored, so index 0 is that element. A document that
    // was never parsed has no nodes and gives a null node.
    return data_->nodes.empty() ? XmlNode() : XmlNode(data_.get(), 0);
}

}  // namespace platform
