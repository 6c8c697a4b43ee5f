#include "platform/Xml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/BinaryStream.h"
#include "platform/Errors.h"
#include "platform/LargeBuffer.h"

namespace platform {

namespace {

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_declaration | pugi::parse_doctype |
                                 // Keeps text outside the root as nodes, so it can be refused.
                                 pugi::parse_fragment;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool AllSpace(std::string_view s) { return std::all_of(s.begin(), s.end(), IsXmlSpace); }

// Decodes the next code point of the source in its encoding; returns the number of bytes taken
// (0 at the end) and the length the code point has in pugixml's UTF-8 buffer.
std::size_t NextCodePoint(std::string_view src, std::size_t at, pugi::xml_encoding enc,
                          uint32_t& cp, std::size_t& utf8Length) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(src[i]); };
    const auto utf8Len = [](uint32_t c) -> std::size_t {
        return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    };
    const std::size_t left = src.size() - at;
    switch (enc) {
        case pugi::encoding_latin1:
            if (left < 1) return 0;
            cp = byte(at);
            utf8Length = utf8Len(cp);
            return 1;
        case pugi::encoding_utf16_le:
        case pugi::encoding_utf16_be: {
            if (left < 2) return 0;
            const bool le = enc == pugi::encoding_utf16_le;
            const auto unit = [&](std::size_t i) -> uint32_t {
                return le ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
            };
            const uint32_t u = unit(at);
            if (u >= 0xD800 && u < 0xDC00 && left >= 4) {
                cp = 0x10000;
                utf8Length = 4;
                return 4;
            }
            cp = u;
            utf8Length = utf8Len(u);
            return 2;
        }
        case pugi::encoding_utf32_le:
        case pugi::encoding_utf32_be: {
            if (left < 4) return 0;
            const bool le = enc == pugi::encoding_utf32_le;
            cp = le ? byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) |
                          (static_cast<uint32_t>(byte(at + 3)) << 24)
                    : (static_cast<uint32_t>(byte(at)) << 24) | (byte(at + 1) << 16) |
                          (byte(at + 2) << 8) | byte(at + 3);
            utf8Length = utf8Len(cp);
            return 4;
        }
        default: {
            // UTF-8: a lead byte and its continuation bytes are one character.
            if (left < 1) return 0;
            cp = byte(at);
            std::size_t n = 1;
            while (n < left && (byte(at + n) & 0xC0) == 0x80) ++n;
            if (cp >= 0xEF && n == 3 && byte(at + 1) == 0xBB && byte(at + 2) == 0xBF) cp = 0xFEFF;
            utf8Length = n;
            return n;
        }
    }
}

struct LineColumn {
    int line = 1;
    int column = 1;
};

// pugixml reports offsets into its UTF-8 copy of the source; walk the source in its own
// encoding up to that offset. With skipSpace, whitespace at the offset is stepped over first.
LineColumn Locate(std::string_view src, pugi::xml_encoding enc, std::ptrdiff_t offset,
                  bool skipSpace = false) {
    LineColumn lc;
    std::size_t at = 0;
    std::size_t converted = 0;
    bool pendingCr = false;
    const auto target = static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0));
    while (true) {
        uint32_t cp = 0;
        std::size_t len = 0;
        const std::size_t n = NextCodePoint(src, at, enc, cp, len);
        if (n == 0) break;
        const bool space = cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r';
        if (converted >= target && !(skipSpace && space)) break;
        at += n;
        converted += len;
        if (cp == '\n') {
            if (!pendingCr) ++lc.line;
            lc.column = 1;
            pendingCr = false;
        } else if (cp == '\r') {
            ++lc.line;
            lc.column = 1;
            pendingCr = true;
        } else {
            pendingCr = false;
            if (cp != 0xFEFF || at != n) ++lc.column;  // a leading byte order mark takes no column
        }
    }
    return lc;
}

[[noreturn]] void ThrowMalformed(const std::string& source, const std::string& description,
                                 LineColumn lc) {
    throw MalformedXmlError(source + " is not well-formed XML: " + description + " (line " +
                                std::to_string(lc.line) + ", column " +
                                std::to_string(lc.column) + ").",
                            lc.line, lc.column);
}

// Up to this many attributes are compared pair by pair; more are sorted.
constexpr std::size_t kPairwiseAttributes = 16;

// Whether two zero-terminated names are equal, stopping at the first byte that differs (most
// differ early; a call into the C library would cost more than the comparison).
bool SameName(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == '\0') {
            return true;
        }
    }
    return false;
}

// One element's attributes, read once for the repeated-attribute check and handed to the
// visitor. Up to kPairwiseAttributes go in fixed arrays; more spill into buffers that keep their
// capacity from element to element, so no element allocates.
class AttributeReader {
public:
    // Reads the element's attributes; returns the first in byte order of the names that occur
    // more than once, or null when every name is distinct.
    const char* Read(const pugi::xml_node& element) {
        // A null attribute's name is "", and no parsed attribute has an empty name: that ends
        // the list without a further call into the library.
        pugi::xml_attribute a = element.first_attribute();
        const char* name = a.name();
        std::size_t count = 0;
        for (; *name != '\0' && count < kPairwiseAttributes; name = a.name()) {
            attributes_[count] = a;
            names_[count] = name;
            ++count;
            a = a.next_attribute();
        }
        count_ = count;
        spilled_ = *name != '\0';
        if (!spilled_) {
            const char* repeated = nullptr;
            for (std::size_t i = 1; i < count; ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (SameName(names_[i], names_[j]) &&
                        (!repeated || std::strcmp(names_[i], repeated) < 0)) {
                        repeated = names_[i];
                    }
                }
            }
            return repeated;
        }
        moreAttributes_.assign(attributes_.begin(), attributes_.end());
        moreNames_.assign(names_.begin(), names_.end());
        for (; *name != '\0'; name = a.name()) {
            moreAttributes_.push_back(a);
            moreNames_.push_back(name);
            a = a.next_attribute();
        }
        sorted_.assign(moreNames_.begin(), moreNames_.end());
        std::sort(sorted_.begin(), sorted_.end());
        const auto dup = std::adjacent_find(sorted_.begin(), sorted_.end());
        return dup == sorted_.end() ? nullptr : dup->data();
    }

    XmlAttributeList List() const {
        if (spilled_) {
            return {moreAttributes_, moreNames_};
        }
        return {{attributes_.data(), count_}, {names_.data(), count_}};
    }

private:
    std::array<pugi::xml_attribute, kPairwiseAttributes> attributes_;
    std::array<const char*, kPairwiseAttributes> names_{};
    std::size_t count_ = 0;
    bool spilled_ = false;
    std::vector<pugi::xml_attribute> moreAttributes_;
    std::vector<const char*> moreNames_;
    std::vector<std::string_view> sorted_;
};

// Every node in document order, by pugixml's own traversal (iterative, so depth cannot exhaust
// the stack); stops at the first repeated attribute. Shows each node to the visitor, if any,
// until the visitor throws.
class CheckingWalk final : public pugi::xml_tree_walker {
public:
    explicit CheckingWalk(XmlVisitor* visitor) : visitor_(visitor) {}

    bool for_each(pugi::xml_node& node) override {
        const bool isElement = node.type() == pugi::node_element;
        if (isElement) {
            repeated = attributes_.Read(node);
            if (repeated) {
                element = node;
                return false;
            }
        }
        if (visitor_) {
            try {
                visitor_->Visit(node, depth(), isElement ? attributes_.List() : XmlAttributeList{});
            } catch (...) {
                visitorError = std::current_exception();
                visitor_ = nullptr;
            }
        }
        return true;
    }

    const char* repeated = nullptr;
    pugi::xml_node element;
    std::exception_ptr visitorError;

private:
    XmlVisitor* visitor_;
    AttributeReader attributes_;
};

// The rules that pugixml does not enforce: one root element, no text outside it, no repeated
// attribute.
void CheckWellFormed(pugi::xml_document& doc, std::string_view src, pugi::xml_encoding enc,
                     const std::string& source, XmlVisitor* visitor) {
    const auto at = [&](const pugi::xml_node& node, bool skipSpace = false) {
        std::ptrdiff_t off = node.offset_debug();
        // Point at the markup's start, not at its name or content.
        if (node.type() == pugi::node_element && off >= 1) off -= 1;
        if (node.type() == pugi::node_cdata && off >= 9) off -= 9;
        return Locate(src, enc, off, skipSpace);
    };
    int elements = 0;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
            case pugi::node_element:
                if (++elements == 2) ThrowMalformed(source, "More than one top-level element", at(child));
                break;
            case pugi::node_pcdata:
                if (!AllSpace(child.value())) {
                    ThrowMalformed(source, "Text outside the root element", at(child, true));
                }
                break;
            case pugi::node_cdata:
                if (!AllSpace(child.value())) {
                    ThrowMalformed(source, "CDATA outside the root element", at(child));
                }
                break;
            default:
                break;
        }
    }
    if (elements == 0) {
        pugi::xml_parse_result none;
        none.status = pugi::status_no_document_element;
        ThrowMalformed(source, none.description(), Locate(src, enc, PTRDIFF_MAX));
    }

    CheckingWalk walk(visitor);
    doc.traverse(walk);
    if (walk.repeated) {
        ThrowMalformed(source, "Attribute \"" + std::string(walk.repeated) +
                                   "\" repeated on element <" + walk.element.name() + ">",
                       at(walk.element));
    }
    if (walk.visitorError) {
        std::rethrow_exception(walk.visitorError);
    }
}

// Indenting puts a tab per level on every line, so its cost grows with the square of the depth:
// a document nested deeper than this is saved without indentation, keeping the output linear.
constexpr int kMaxIndentedDepth = 64;

// By pugixml's own traversal, which stops at the first node deeper than the limit.
bool NestsDeeperThan(const pugi::xml_node& doc, int limit) {
    struct Walk final : pugi::xml_tree_walker {
        explicit Walk(int l) : limit(l) {}
        bool for_each(pugi::xml_node&) override {
            deeper = depth() + 1 > limit;  // the document's children are at depth 1
            return !deeper;
        }
        int limit;
        bool deeper = false;
    } walk(limit);
    pugi::xml_node node = doc;
    node.traverse(walk);
    return walk.deeper;
}

bool HasUtf8Bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override {
        out_.append(static_cast<const char*>(data), size);
    }

private:
    std::string& out_;
};

}  // namespace

// ---- XmlNode ----

std::string XmlNode::Name() const { return IsElement() ? node_.name() : std::string(); }

std::string XmlNode::Value() const { return node_.value(); }

void XmlNode::SetValue(std::string_view value) {
    if (!node_.set_value(value.data(), value.size())) {
        throw MissingObjectError(std::string("Cannot set the value of ") +
                                 (IsNull() ? "a missing XML node" : IsElement() ? "the element <" + std::string(node_.name()) + ">" : "this XML node") +
                                 ": only text, CDATA, comment and processing instruction nodes carry one.");
    }
}

std::string XmlNode::GetAttribute(std::string_view name) const {
    if (!IsElement()) return std::string();
    for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute()) {
        if (name == a.name()) return a.value();
    }
    return std::string();
}

std::size_t XmlNode::ChildCount() const {
    std::size_t n = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) ++n;
    return n;
}

XmlNode XmlNode::Child(std::size_t index) const {
    std::size_t i = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling(), ++i) {
        if (i == index) return XmlNode(c);
    }
    throw OutOfBoundsError("XML child index " + std::to_string(index) + " is out of bounds: the node has " +
                           std::to_string(i) + " children.");
}

XmlNode XmlNode::AppendElement(std::string_view name) {
    pugi::xml_node child = node_.append_child(pugi::node_element);
    if (!child) {
        throw MissingObjectError("Cannot append the element <" + std::string(name) +
                                 "> here: only the document and elements take children.");
    }
    child.set_name(std::string(name).c_str());
    return XmlNode(child);
}

XmlNode XmlNode::AppendText(std::string_view text) {
    pugi::xml_node child = node_.append_child(pugi::node_pcdata);
    if (!child) {
        throw MissingObjectError("Cannot append a text node here: only elements take text.");
    }
    child.set_value(text.data(), text.size());
    return XmlNode(child);
}

// ---- XmlDocument ----

struct XmlDocument::Impl {
    pugi::xml_document doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    bool bom = false;
    std::size_t sourceSize = 0;  // what Serialize reserves: a saved document is about as long

    void Load(std::string_view bytes, pugi::xml_encoding enc, const std::string& source,
              XmlVisitor* visitor = nullptr) {
        const pugi::xml_parse_result result =
            doc.load_buffer(bytes.data(), bytes.size(), kParseFlags, enc);
        encoding = result.encoding;
        sourceSize = bytes.size();
        if (!result) ThrowMalformed(source, result.description(), Locate(bytes, encoding, result.offset));
        CheckWellFormed(doc, bytes, encoding, source, visitor);
        bom = encoding != pugi::encoding_utf8 ? encoding != pugi::encoding_latin1 : HasUtf8Bom(bytes);
    }
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::Parse(std::string_view text) {
    XmlDocument d;
    d.impl_->Load(text, pugi::encoding_utf8, "The XML text");
    return d;
}

XmlDocument XmlDocument::Parse(std::string_view text, XmlVisitor& visitor) {
    XmlDocument d;
    d.impl_->Load(text, pugi::encoding_utf8, "The XML text", &visitor);
    return d;
}

XmlDocument XmlDocument::ParseBytes(std::string_view bytes) {
    XmlDocument d;
    d.impl_->Load(bytes, pugi::encoding_auto, "The XML text");
    return d;
}

XmlDocument XmlDocument::LoadFile(const std::filesystem::path& path) {
    BinaryStream in = BinaryStream::OpenFile(path, false);
    const std::string bytes = in.Read(static_cast<std::size_t>(in.Length()));
    in.Close();
    XmlDocument d;
    d.impl_->Load(bytes, pugi::encoding_auto, "The XML file \"" + path.string() + "\"");
    return d;
}

XmlNode XmlDocument::DocumentElement() const { return XmlNode(impl_->doc.document_element()); }

XmlNode XmlDocument::Document() const { return XmlNode(impl_->doc); }

std::string XmlDocument::Serialize() const {
    std::string out;
    out.reserve(impl_->sourceSize + impl_->sourceSize / 16);
    AdviseHugePages(out);
    Serialize(out);
    return out;
}

void XmlDocument::Serialize(std::string& out) const {
    out.clear();
    StringWriter writer(out);
    unsigned flags = (NestsDeeperThan(impl_->doc, kMaxIndentedDepth) ? pugi::format_raw : pugi::format_default) |
                     pugi::format_no_declaration;
    if (impl_->bom) flags |= pugi::format_write_bom;
    impl_->doc.save(writer, "\t", flags, impl_->encoding);
}

void XmlDocument::SaveFile(const std::filesystem::path& path, FileSystemSeam& fs) const {
    ReplaceFiles({Replacement{path, Serialize()}}, fs);
}

}  // namespace platform
