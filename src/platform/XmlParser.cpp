// The one XML parser (expat underneath): events with positions, refusals in the message voice.
#include "platform/XmlParser.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <string>

#include "platform/Errors.h"

namespace platform {

namespace {

// What one parse carries through expat's callbacks. No C++ exception may cross expat's C
// frames: a throwing handler is caught here, the parse stopped, and the exception raised once
// expat has returned.
struct Parse {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    std::exception_ptr handlerError;
    std::string refusal;  // set when the document is refused by a rule of the tool's own
    XmlPosition refusalAt;
    bool byteOrderMark = false;
    bool stopped = false;
};

Parse& Of(void* data) { return *static_cast<Parse*>(data); }

XmlPosition PositionOf(XML_Parser parser, bool byteOrderMark) {
    const auto line = static_cast<int>(std::min<XML_Size>(XML_GetCurrentLineNumber(parser), INT_MAX));
    auto column = static_cast<int>(std::min<XML_Size>(XML_GetCurrentColumnNumber(parser), INT_MAX - 1)) + 1;
    // expat counts a byte order mark as a character of the first line; it is not one.
    if (byteOrderMark && line == 1 && column > 1) --column;
    return {line, column};
}

bool StartsWithByteOrderMark(std::string_view d, XmlSource source) {
    if (d.substr(0, 3) == "\xEF\xBB\xBF") return true;
    return source == XmlSource::FileBytes &&
           (d.substr(0, 2) == "\xFF\xFE" || d.substr(0, 2) == "\xFE\xFF");
}

template <class F>
void Deliver(void* data, F&& call) {
    Parse& p = Of(data);
    if (p.stopped) return;  // expat may still deliver an event after a stop
    try {
        call(*p.handler);
    } catch (...) {
        p.handlerError = std::current_exception();
        p.stopped = true;
        XML_StopParser(p.parser, XML_FALSE);
    }
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Deliver(data, [&](XmlHandler& h) { h.StartElement(name, attributes); });
}
void XMLCALL OnEnd(void* data, const XML_Char*) {
    Deliver(data, [](XmlHandler& h) { h.EndElement(); });
}
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    Deliver(data, [&](XmlHandler& h) {
        h.CharacterData(std::string_view(text, static_cast<std::size_t>(length)));
    });
}
void XMLCALL OnStartCdata(void* data) {
    Deliver(data, [](XmlHandler& h) { h.StartCdata(); });
}
void XMLCALL OnEndCdata(void* data) {
    Deliver(data, [](XmlHandler& h) { h.EndCdata(); });
}
void XMLCALL OnComment(void* data, const XML_Char* text) {
    Deliver(data, [&](XmlHandler& h) { h.Comment(text); });
}
void XMLCALL OnInstruction(void* data, const XML_Char* target, const XML_Char* body) {
    Deliver(data, [&](XmlHandler& h) { h.ProcessingInstruction(target, body); });
}

// Expanding a declared entity would change what the document says (and its size) behind the
// user's back; the tool expands none.
void XMLCALL OnEntityDeclaration(void* data, const XML_Char* name, int isParameterEntity,
                                 const XML_Char*, int, const XML_Char*, const XML_Char*,
                                 const XML_Char*, const XML_Char*) {
    Parse& p = Of(data);
    if (p.stopped) return;
    p.refusal = std::string("declares the ") + (isParameterEntity ? "parameter entity \"" : "entity \"") +
                name + "\", and the tool expands no declared entity";
    p.refusalAt = PositionOf(p.parser, p.byteOrderMark);
    p.stopped = true;
    XML_StopParser(p.parser, XML_FALSE);
}

// An external subset or parameter entity could declare anything; the tool reads neither.
int XMLCALL OnNotStandalone(void*) { return XML_STATUS_ERROR; }

std::string Problem(XML_Error code) {
    switch (code) {
        case XML_ERROR_NOT_STANDALONE:
            return "relies on an external DTD or a parameter entity without standalone=\"yes\", "
                   "and the tool reads no DTD";
        case XML_ERROR_UNKNOWN_ENCODING:
            return "is in an encoding the parser does not know";
        default:
            return std::string("is not well-formed: ") + XML_ErrorString(code);
    }
}

[[noreturn]] void Refuse(const std::string& problem, XmlPosition at) {
    throw MalformedXmlError(problem + " (line " + std::to_string(at.line) + ", column " +
                                std::to_string(at.column) + ")",
                            at.line, at.column);
}

}  // namespace

std::size_t XmlHandler::EventOffset() const {
    return static_cast<std::size_t>(XML_GetCurrentByteIndex(static_cast<XML_Parser>(parser_)));
}

std::size_t XmlHandler::EventLength() const {
    return static_cast<std::size_t>(XML_GetCurrentByteCount(static_cast<XML_Parser>(parser_)));
}

XmlPosition XmlHandler::EventPosition() const {
    return PositionOf(static_cast<XML_Parser>(parser_), byteOrderMark_);
}

void XmlHandler::DeliverCharacterData(bool on) {
    characterData_ = on;
    if (parser_) XML_SetCharacterDataHandler(static_cast<XML_Parser>(parser_), on ? OnText : nullptr);
}

void ParseXml(std::string_view document, XmlSource source, XmlHandler& handler) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(source == XmlSource::Characters ? "UTF-8" : nullptr), XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    Parse p;
    p.parser = parser.get();
    p.handler = &handler;
    XML_SetUserData(p.parser, &p);
    XML_SetParamEntityParsing(p.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(p.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(p.parser, handler.characterData_ ? OnText : nullptr);
    XML_SetCdataSectionHandler(p.parser, OnStartCdata, OnEndCdata);
    XML_SetCommentHandler(p.parser, OnComment);
    XML_SetProcessingInstructionHandler(p.parser, OnInstruction);
    XML_SetEntityDeclHandler(p.parser, OnEntityDeclaration);
    XML_SetNotStandaloneHandler(p.parser, OnNotStandalone);

    p.byteOrderMark = StartsWithByteOrderMark(document, source);
    handler.parser_ = p.parser;
    handler.byteOrderMark_ = p.byteOrderMark;
    struct Detach {
        XmlHandler& h;
        ~Detach() { h.parser_ = nullptr; }
    } detach{handler};

    // In pieces: expat copies what it is given into a buffer of its own, and a small one is
    // reused while it is warm. A token longer than a piece is scanned again as it grows, so a
    // piece stays large enough for any reasonable token.
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t size = std::min(document.size(), kPiece);
        const bool last = size == document.size();
        status = XML_Parse(p.parser, document.data(), static_cast<int>(size), last);
        document.remove_prefix(size);
    } while (status == XML_STATUS_OK && !document.empty());

    if (p.handlerError) std::rethrow_exception(p.handlerError);
    if (!p.refusal.empty()) Refuse(p.refusal, p.refusalAt);
    if (status != XML_STATUS_OK) {
        Refuse(Problem(XML_GetErrorCode(p.parser)), PositionOf(p.parser, p.byteOrderMark));
    }
}

XmlPosition PositionAt(std::string_view document, XmlSource source, std::size_t offset) {
    struct Found {};
    struct Seek final : XmlHandler {
        std::size_t offset;
        XmlPosition at;
        void Check() {
            if (EventOffset() < offset) return;
            at = EventPosition();
            throw Found{};
        }
        void StartElement(const char*, const char**) override { Check(); }
        void EndElement() override { Check(); }
        void CharacterData(std::string_view) override { Check(); }
        void StartCdata() override { Check(); }
        void EndCdata() override { Check(); }
        void Comment(const char*) override { Check(); }
        void ProcessingInstruction(const char*, const char*) override { Check(); }
    } seek;
    seek.offset = offset;
    try {
        ParseXml(document, source, seek);
    } catch (const Found&) {
    }
    return seek.at;
}

}  // namespace platform
