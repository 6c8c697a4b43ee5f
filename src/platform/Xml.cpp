#include "platform/Xml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/XmlParser.h"

namespace platform {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keeps the document's texts in a few large blocks, so that views of them stay valid and a
// node costs no allocation of its own.
class TextStore {
public:
    std::string_view Keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) {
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
        Kind kind = Kind::Element;
        int depth = 0;
        uint32_t parent = kNone;
        uint32_t firstChild = kNone;
        uint32_t lastChild = kNone;
        uint32_t nextSibling = kNone;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        std::string_view name;
        std::string_view value;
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
        EndText();
        const int depth = static_cast<int>(open_.size());
        if (depth > maxDepth_) {
            const XmlPosition at = EventPosition();
            throw MalformedXmlError("nests its elements more than " + std::to_string(maxDepth_) +
                                        " levels below the document element (line " +
                                        std::to_string(at.line) + ", column " +
                                        std::to_string(at.column) + ")",
                                    at.line, at.column);
        }
        Data::Node& node = Add(XmlNode::Kind::Element);
        node.name = data_.texts.Keep(name);
        node.firstAttribute = static_cast<uint32_t>(data_.attributes.size());
        for (const char** a = attributes; *a; a += 2) {
            data_.attributes.push_back({data_.texts.Keep(a[0]), data_.texts.Keep(a[1])});
        }
        node.attributeCount = static_cast<uint32_t>(data_.attributes.size()) - node.firstAttribute;
        open_.push_back(static_cast<uint32_t>(data_.nodes.size() - 1));
    }

    void EndElement() override {
        EndText();
        open_.pop_back();
    }

    void CharacterData(std::string_view text) override { text_.append(text); }

    void StartCdata() override { EndText(); }

    // A CDATA section is a node even when empty or blank.
    void EndCdata() override {
        Add(XmlNode::Kind::Cdata).value = data_.texts.Keep(text_);
        text_.clear();
    }

    void Comment(const char* text) override { AddOther(XmlNode::Kind::Comment, text); }

    void ProcessingInstruction(const char*, const char* data) override {
        AddOther(XmlNode::Kind::ProcessingInstruction, data);
    }

private:
    // Outside the document element only comments and instructions can occur: they are not kept.
    void AddOther(XmlNode::Kind kind, const char* value) {
        EndText();
        if (!open_.empty()) Add(kind).value = data_.texts.Keep(value);
    }

    // The text since the last markup becomes a node unless it is whitespace only.
    void EndText() {
        if (text_.empty()) return;
        if (!std::all_of(text_.begin(), text_.end(), IsXmlSpace)) {
            Add(XmlNode::Kind::Text).value = data_.texts.Keep(text_);
        }
        text_.clear();
    }

    Data::Node& Add(XmlNode::Kind kind) {
        const auto index = static_cast<uint32_t>(data_.nodes.size());
        Data::Node node;
        node.kind = kind;
        node.depth = static_cast<int>(open_.size());
        if (!open_.empty()) {
            const uint32_t parent = open_.back();
            node.parent = parent;
            Data::Node& p = data_.nodes[parent];
            if (p.lastChild == kNone) {
                p.firstChild = index;
            } else {
                data_.nodes[p.lastChild].nextSibling = index;
            }
            p.lastChild = index;
        }
        data_.nodes.push_back(node);
        return data_.nodes.back();
    }

    Data& data_;
    const int maxDepth_;
    std::vector<uint32_t> open_;  // the elements not yet ended, outermost first
    std::string text_;            // character data since the last markup
};

}  // namespace

// ---- XmlNode ----

XmlNode XmlNode::At(uint32_t index) const {
    return index == kNone ? XmlNode() : XmlNode(doc_, index);
}

XmlNode::Kind XmlNode::GetKind() const { return doc_->nodes[index_].kind; }

std::string_view XmlNode::Name() const { return IsNull() ? std::string_view() : doc_->nodes[index_].name; }

std::string_view XmlNode::Value() const { return IsNull() ? std::string_view() : doc_->nodes[index_].value; }

std::span<const XmlAttribute> XmlNode::Attributes() const {
    if (IsNull()) return {};
    const Data::Node& n = doc_->nodes[index_];
    return std::span<const XmlAttribute>(doc_->attributes).subspan(n.firstAttribute, n.attributeCount);
}

std::string_view XmlNode::GetAttribute(std::string_view name) const {
    for (const XmlAttribute& a : Attributes()) {
        if (a.name == name) return a.value;
    }
    return {};
}

XmlNode XmlNode::FirstChild() const { return IsNull() ? XmlNode() : At(doc_->nodes[index_].firstChild); }

XmlNode XmlNode::LastChild() const { return IsNull() ? XmlNode() : At(doc_->nodes[index_].lastChild); }

XmlNode XmlNode::NextSibling() const { return IsNull() ? XmlNode() : At(doc_->nodes[index_].nextSibling); }

XmlNode XmlNode::Parent() const { return IsNull() ? XmlNode() : At(doc_->nodes[index_].parent); }

std::size_t XmlNode::ChildCount() const {
    std::size_t n = 0;
    for (XmlNode c = FirstChild(); !c.IsNull(); c = c.NextSibling()) ++n;
    return n;
}

XmlNode XmlNode::Child(std::size_t index) const {
    std::size_t i = 0;
    for (XmlNode c = FirstChild(); !c.IsNull(); c = c.NextSibling(), ++i) {
        if (i == index) return c;
    }
    throw OutOfBoundsError("the XML child index " + std::to_string(index) +
                           " is out of bounds: the node has " + std::to_string(i) + " children");
}

XmlNode XmlNode::Next() const {
    if (IsNull() || index_ + 1 >= doc_->nodes.size()) return XmlNode();
    return XmlNode(doc_, index_ + 1);
}

int XmlNode::Depth() const { return doc_->nodes[index_].depth; }

// ---- XmlDocument ----

XmlDocument::XmlDocument() : data_(std::make_unique<XmlNode::Data>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::Parse(std::string_view text, int maxDepth) {
    XmlDocument d;
    Builder builder(*d.data_, maxDepth);
    ParseXml(text, XmlSource::Characters, builder);
    return d;
}

XmlNode XmlDocument::DocumentElement() const {
    return data_->nodes.empty() ? XmlNode() : XmlNode(data_.get(), 0);
}

}  // namespace platform
