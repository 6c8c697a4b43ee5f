#include "compiler/CompanionXml.h"

#include <cmath>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "scenario/MetaLayout.h"

namespace compiler {
namespace {

using platform::XmlNode;

constexpr std::string_view kDependency = "Dependency";
constexpr std::string_view kReflexive = "Reflexive";
constexpr std::string_view kLocation = "Location";
constexpr std::string_view kTranslation = "Translation";
constexpr std::string_view kChunkCount = "ChunkCount";
// The appended entry's Location, written as this literal.
constexpr std::string_view kScriptsListLocationText = "0x4a0";
constexpr double kLargestOffset = 4294967295.0;

// The element's name, byte for byte; the empty name for every other kind of node.
std::string_view ElementName(const XmlNode& node) {
    const pugi::xml_node raw = node.Raw();
    return raw.type() == pugi::node_element ? std::string_view(raw.name()) : std::string_view();
}

// A field's text node: its first child, when that is text.
XmlNode TextOf(const XmlNode& field) {
    const XmlNode first = field.FirstChild();
    const pugi::xml_node_type type = first.Raw().type();
    return (type == pugi::node_pcdata || type == pugi::node_cdata) ? first : XmlNode();
}

std::string OffsetText(double value) {
    return "0x" + platform::Hex(value);
}

std::string Subject(std::string_view fileName) {
    std::string subject = "The companion XML";
    if (!fileName.empty()) {
        subject += " \"";
        subject += fileName;
        subject += '"';
    }
    return subject;
}

struct Update {
    double insertOffset;
    int32_t insertedLength;
    std::string subject;

    [[noreturn]] void Refuse(std::string_view kind, std::size_t entry,
                             const std::string& what) const {
        throw platform::RefusedError(subject + " cannot be updated: its " + std::string(kind) +
                                     " entry " + std::to_string(entry) +
                                     " (counting the root's elements from 1) " + what +
                                     ". Build changed nothing.");
    }

    // Applies the move rule to a Location or Translation field; returns its value afterwards.
    double Move(const XmlNode& field, std::string_view kind, std::size_t entry) const {
        const XmlNode text = TextOf(field);
        const std::string_view name = ElementName(field);
        if (text.IsNull()) {
            Refuse(kind, entry, "has a " + std::string(name) + " without text");
        }
        const std::string_view before = text.Raw().value();
        const double value = platform::Val(before);
        if (!(value >= insertOffset)) {
            return value;
        }
        const double moved = value + static_cast<double>(insertedLength);
        if (!(moved >= 0.0 && moved <= kLargestOffset && std::floor(moved) == moved)) {
            Refuse(kind, entry,
                   "has the " + std::string(name) + " \"" + std::string(before) +
                       "\", which moved by " + std::to_string(insertedLength) +
                       " is not a whole number from 0 to 0xFFFFFFFF");
        }
        text.Raw().set_value(OffsetText(moved).c_str());
        return moved;
    }
};

void SetText(XmlNode field, const std::string& value) {
    const XmlNode text = TextOf(field);
    if (!text.IsNull()) {
        text.Raw().set_value(value.c_str());
    } else {
        field.Raw().prepend_child(pugi::node_pcdata).set_value(value.c_str());
    }
}

XmlNode AppendField(XmlNode entry, std::string_view name, std::string_view value) {
    XmlNode field = entry.AppendElement(name);
    field.AppendText(value);
    return field;
}

}  // namespace

void UpdateScnrXml(platform::XmlDocument& doc, int32_t insertedLength, int32_t insertOffset,
                   int32_t addedChunks, std::string_view fileName) {
    XmlNode root = doc.DocumentElement();
    if (root.IsNull()) {
        throw platform::RefusedError(
            Subject(fileName) +
            " cannot be updated: it has no root element. Build changed nothing.");
    }
    const Update update{static_cast<double>(insertOffset), insertedLength, Subject(fileName)};
    // What Build wrote into the meta file: the new records' offset and their count.
    const auto recordsOffset = static_cast<int32_t>(
        static_cast<uint32_t>(insertOffset) + static_cast<uint32_t>(insertedLength) -
        scenario::layout::kHeaderRecordSize * static_cast<uint32_t>(addedChunks));
    const std::string recordsOffsetText = "0x" + platform::Hex(recordsOffset);
    const std::string countText = platform::Str(addedChunks);
    const double scriptsListLocation = scenario::layout::kScriptsPointer;

    bool found = false;
    std::size_t entryNumber = 0;
    for (XmlNode entry = root.FirstChild(); !entry.IsNull(); entry = entry.NextSibling()) {
        const std::string_view kind = ElementName(entry);
        if (!kind.empty()) {
            ++entryNumber;
        }
        if (kind == kDependency) {
            for (XmlNode field = entry.FirstChild(); !field.IsNull(); field = field.NextSibling()) {
                if (ElementName(field) == kLocation) {
                    update.Move(field, kind, entryNumber);
                }
            }
        } else if (kind == kReflexive) {
            bool scriptsList = false;
            XmlNode translation;
            XmlNode chunkCount;
            for (XmlNode field = entry.FirstChild(); !field.IsNull(); field = field.NextSibling()) {
                const std::string_view name = ElementName(field);
                if (name == kLocation) {
                    if (update.Move(field, kind, entryNumber) == scriptsListLocation) {
                        scriptsList = true;
                    }
                } else if (name == kTranslation) {
                    update.Move(field, kind, entryNumber);
                    if (translation.IsNull()) {
                        translation = field;
                    }
                } else if (name == kChunkCount && chunkCount.IsNull()) {
                    chunkCount = field;
                }
            }
            if (scriptsList) {
                found = true;
                if (translation.IsNull()) {
                    AppendField(entry, kTranslation, recordsOffsetText);
                } else {
                    SetText(translation, recordsOffsetText);
                }
                if (chunkCount.IsNull()) {
                    AppendField(entry, kChunkCount, countText);
                } else {
                    SetText(chunkCount, countText);
                }
            }
        }
    }
    if (!found) {
        XmlNode entry = root.AppendElement(kReflexive);
        AppendField(entry, kLocation, kScriptsListLocationText);
        AppendField(entry, kTranslation, recordsOffsetText);
        AppendField(entry, kChunkCount, countText);
    }
}

}  // namespace compiler
