#pragma once
// The tool's one XML parser: a conforming XML 1.0 parser (expat) that hands over elements,
// character data, comments and processing instructions as it meets them, with the byte
// position of each. Character references and the five predefined entities are resolved; a
// document that declares an entity, or that relies on an external DTD without standalone="yes",
// is refused, so nothing outside the document is read and no document changes meaning through
// a declaration. No other layer sees the library's types.
#include <cstddef>
#include <string_view>

namespace platform {

struct XmlPosition {
    int line = 1;    // from 1
    int column = 1;  // from 1, in characters
};

enum class XmlSource {
    Characters,  // text as typed: read as UTF-8, whatever a declaration says
    FileBytes,   // a file's bytes: in the encoding its byte order mark or declaration gives
};

// Receives a document's events in document order. Names and attribute texts are UTF-8 and
// valid during the call only. Text may come in several calls (at references and line ends);
// inside a CDATA section it is the section's content.
class XmlHandler {
public:
    // `characterData`: whether text is delivered from the start (see DeliverCharacterData).
    explicit XmlHandler(bool characterData = true) : characterData_(characterData) {}
    virtual ~XmlHandler() = default;
    // `attributes`: name, value, name, value, ..., then null.
    virtual void StartElement(const char* /*name*/, const char** /*attributes*/) {}
    virtual void EndElement() {}
    virtual void CharacterData(std::string_view /*text*/) {}
    virtual void StartCdata() {}
    virtual void EndCdata() {}
    virtual void Comment(const char* /*text*/) {}
    virtual void ProcessingInstruction(const char* /*target*/, const char* /*data*/) {}

protected:
    // During a call: where the event's markup begins in the document (a byte offset), how many
    // bytes it takes (0 for the end of an empty-element tag), and its line and column.
    std::size_t EventOffset() const;
    std::size_t EventLength() const;
    XmlPosition EventPosition() const;
    // Turns the delivery of text on or off from the next event on: a handler that needs the text
    // of a few places only spares the parser a call for every other run of text.
    void DeliverCharacterData(bool on);

private:
    friend void ParseXml(std::string_view, XmlSource, XmlHandler&);
    void* parser_ = nullptr;  // the parser while a parse runs
    bool byteOrderMark_ = false;
    bool characterData_;
};

// Parses the whole document, calling the handler. A document that is not well-formed (or is
// refused as above) raises MalformedXmlError; its message says what is wrong, starting with a
// verb ("is not well-formed: mismatched tag (line 3, column 3)"), so that a caller can put its
// subject in front. An exception from the handler ends the parse and is raised as it was.
void ParseXml(std::string_view document, XmlSource source, XmlHandler& handler);

// The line and column of the markup that begins at byte `offset` of a well-formed document, by
// a second pass that stops there: for messages, so that no pass pays for positions it never
// shows.
XmlPosition PositionAt(std::string_view document, XmlSource source, std::size_t offset);

}  // namespace platform
