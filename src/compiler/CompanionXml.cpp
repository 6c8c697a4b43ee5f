// The companion XML's update: one pass of the parser, then the new bytes spliced together.
#include "compiler/CompanionXml.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "platform/XmlParser.h"
#include "scenario/MetaLayout.h"

namespace compiler {
namespace {

using platform::XmlPosition;

constexpr std::string_view kDependency = "Dependency";
constexpr std::string_view kReflexive = "Reflexive";
constexpr std::string_view kLocation = "Location";
constexpr std::string_view kTranslation = "Translation";
constexpr std::string_view kChunkCount = "ChunkCount";
// The appended entry's Location, written as this literal.
constexpr std::string_view kScriptsListLocationText = "0x4a0";
constexpr double kLargestOffset = 4294967295.0;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string OffsetText(double value) { return "0x" + platform::Hex(value); }

// The file's bytes as code units of its encoding. The markup and whitespace the update reads
// and writes are ASCII: one unit each, of one byte or (in UTF-16) two.
class Units {
public:
    // `rootStart`: where the root element's "<" begins, which tells the unit's width.
    Units(std::string_view bytes, std::size_t rootStart) : bytes_(bytes) {
        if (rootStart + 1 < bytes.size()) {
            if (bytes[rootStart] == '\0') {
                width_ = 2;
                bigEndian_ = true;
            } else if (bytes[rootStart + 1] == '\0') {
                width_ = 2;
            }
        }
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            start_ = 3;
        } else if (width_ == 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
            start_ = 2;
        }
    }

    std::size_t Width() const { return width_; }

    // The ASCII character of the unit at `at`; '\0' for any other character.
    char At(std::size_t at) const {
        if (width_ == 1) {
            const char c = bytes_[at];
            return static_cast<unsigned char>(c) < 0x80 ? c : '\0';
        }
        const char high = bytes_[at + (bigEndian_ ? 0 : 1)];
        const char low = bytes_[at + (bigEndian_ ? 1 : 0)];
        return high == '\0' && static_cast<unsigned char>(low) < 0x80 ? low : '\0';
    }

    std::string Encode(std::string_view ascii) const {
        if (width_ == 1) return std::string(ascii);
        std::string out;
        out.reserve(ascii.size() * 2);
        for (const char c : ascii) {
            out += bigEndian_ ? '\0' : c;
            out += bigEndian_ ? c : '\0';
        }
        return out;
    }

    // The file's first line end; LF when it has none.
    std::string LineEnd() const {
        for (std::size_t at = start_; at + width_ <= bytes_.size(); at += width_) {
            const char c = At(at);
            if (c == '\n') return "\n";
            if (c == '\r') {
                return at + 2 * width_ <= bytes_.size() && At(at + width_) == '\n' ? "\r\n" : "\r";
            }
        }
        return "\n";
    }

    // Where the run of spaces and tabs before `at` begins.
    std::size_t BlanksBefore(std::size_t at) const {
        while (at >= start_ + width_ && (At(at - width_) == ' ' || At(at - width_) == '\t')) {
            at -= width_;
        }
        return at;
    }

    // Whether `at` is the start of a line (the file's or one after a line end).
    bool LineStartsAt(std::size_t at) const {
        return at == start_ || At(at - width_) == '\n' || At(at - width_) == '\r';
    }

    // The indentation of markup at `at`: the blanks before it when nothing else precedes it on
    // its line; none otherwise.
    std::optional<std::string> IndentationOf(std::size_t at) const {
        const std::size_t from = BlanksBefore(at);
        if (!LineStartsAt(from)) return std::nullopt;
        std::string indent;
        for (std::size_t i = from; i < at; i += width_) indent += At(i);
        return indent;
    }

    // How many bytes of the file a run of a piece's text (UTF-8, as the parser gave it) takes.
    // A piece whose bytes are its text (UTF-8, or ASCII in any 8-bit encoding) takes as many;
    // otherwise a character takes one unit, or two in UTF-16 beyond U+FFFF.
    template <class Piece>
    std::size_t BytesOf(std::string_view run, const Piece& piece) const {
        if (width_ == 1 && piece.end - piece.begin == piece.to - piece.from) return run.size();
        std::size_t bytes = 0;
        for (const char c : run) {
            const auto b = static_cast<unsigned char>(c);
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte: no character of its own
            bytes += width_ == 2 && b >= 0xF0 ? 4 : width_;
        }
        return bytes;
    }

    // The element name in the start tag that begins at `at`, as the file's bytes.
    std::string_view NameBytes(std::size_t at) const {
        std::size_t end = at + width_;
        while (end < bytes_.size()) {
            const char c = At(end);
            if (IsXmlSpace(c) || c == '/' || c == '>') break;
            end += width_;
        }
        return bytes_.substr(at + width_, end - at - width_);
    }

private:
    std::string_view bytes_;
    std::size_t width_ = 1;
    bool bigEndian_ = false;
    std::size_t start_ = 0;  // after the byte order mark
};

// Bytes of the file read from `begin` to `end` replaced by `bytes` (an insertion when both meet).
struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string bytes;
};

// A field's character data as read: the text (references resolved, CDATA content included) and
// where each piece of it lies in the file.
struct FieldText {
    struct Piece {
        std::size_t begin, end;  // in the file
        std::size_t from, to;    // in `text`
        bool reference;          // one character written as a reference
    };
    std::string_view name;
    std::size_t start = 0;         // where its start tag begins
    std::size_t contentBegin = 0;  // just after the start tag
    bool emptyTag = false;
    std::string text;
    std::vector<Piece> pieces;
    bool cdata = false;
    int group = 0;       // one more after each comment, instruction or element inside
    int textGroup = -1;  // the group that holds its non-blank text
    bool interrupted = false;

    void Start(std::string_view fieldName, std::size_t tagStart, std::size_t tagEnd) {
        name = fieldName;
        start = tagStart;
        contentBegin = tagEnd;
        emptyTag = false;
        text.clear();
        pieces.clear();
        cdata = false;
        group = 0;
        textGroup = -1;
        interrupted = false;
    }

    void Add(std::string_view chars, std::size_t begin, std::size_t end, bool isReference) {
        if (!std::all_of(chars.begin(), chars.end(), IsXmlSpace)) {
            if (textGroup < 0) {
                textGroup = group;
            } else if (textGroup != group) {
                interrupted = true;
            }
        }
        pieces.push_back({begin, end, text.size(), text.size() + chars.size(), isReference});
        text.append(chars);
    }

    // A blank text is no text; a CDATA section, even an empty one, is.
    bool Present() const { return cdata || textGroup >= 0; }

    // The text without the whitespace around it (a view into it).
    std::string_view Trimmed() const {
        const std::size_t first = text.find_first_not_of(" \t\n\r");
        if (first == std::string::npos) return std::string_view(text).substr(text.size());
        const std::size_t last = text.find_last_not_of(" \t\n\r");
        return std::string_view(text).substr(first, last + 1 - first);
    }
};

// One pass over the companion XML: reads each field the update needs when the parser reaches
// its end and makes its edits; at the end of each entry the new bytes up to there are final and
// handed over.
class Update final : public platform::XmlHandler {
public:
    Update(std::string_view bytes, int32_t insertedLength, int32_t insertOffset,
           int32_t addedChunks, std::string subject,
           const std::function<void(std::string_view)>& write)
        : platform::XmlHandler(/*characterData=*/false),
          write_(write),
          bytes_(bytes),
          insertedLength_(insertedLength),
          insertOffset_(static_cast<double>(insertOffset)),
          subject_(std::move(subject)) {
        // What Build wrote into the meta file: the new records' offset and their count.
        const auto recordsOffset = static_cast<int32_t>(
            static_cast<uint32_t>(insertOffset) + static_cast<uint32_t>(insertedLength) -
            scenario::layout::kHeaderRecordSize * static_cast<uint32_t>(addedChunks));
        recordsOffsetText_ = "0x" + platform::Hex(recordsOffset);
        countText_ = platform::Str(addedChunks);
    }

    void StartElement(const char* name, const char**) override {
        ++depth_;
        const std::size_t at = EventOffset();
        if (depth_ == 1) {
            units_.emplace(bytes_, at);
            rootStart_ = at;
        } else if (depth_ == 2) {
            if (!firstEntryStart_) firstEntryStart_ = at;
            StartEntry(name, at);
        } else if (depth_ == 3 && entry_ != Entry::Other) {
            StartField(name, at);
        } else if (depth_ > 3 && inField_) {
            ++field_.group;
        }
    }

    void EndElement() override {
        const std::size_t at = EventOffset();
        const bool emptyTag = EventLength() == 0;
        if (depth_ == 3 && inField_) {
            field_.emptyTag = emptyTag;
            EndField();
        } else if (depth_ == 2) {
            EndEntry(at);
        } else if (depth_ == 1) {
            EndRoot(at, emptyTag);
        }
        --depth_;
    }

    void CharacterData(std::string_view text) override {
        if (depth_ != 3 || !inField_) return;
        const std::size_t begin = EventOffset();
        const std::size_t end = begin + EventLength();
        // Inside a CDATA section an "&" is literal; outside, a piece that starts with one is a
        // single character written as a reference.
        const bool reference = !inCdata_ && units_->At(begin) == '&';
        field_.Add(text, begin, end, reference);
    }

    void StartCdata() override {
        inCdata_ = true;
        if (depth_ == 3 && inField_) field_.cdata = true;
    }
    void EndCdata() override { inCdata_ = false; }

    void Comment(const char*) override { Interrupt(); }
    void ProcessingInstruction(const char*, const char*) override { Interrupt(); }

    // After the pass: the rest of the new bytes.
    void Finish() {
        HandOver(bytes_.size());
        if (!out_.empty()) write_(out_);
        out_.clear();
    }

private:
    enum class Entry { Dependency, Reflexive, Other };

    void StartEntry(std::string_view name, std::size_t at) {
        entry_ = name == kDependency ? Entry::Dependency
                 : name == kReflexive ? Entry::Reflexive
                                      : Entry::Other;
        entryStart_ = at;
        entryEdits_ = edits_.size();
        scriptsList_ = false;
        hasTranslation_ = false;
        hasChunkCount_ = false;
    }

    void StartField(std::string_view name, std::size_t at) {
        std::string_view known;
        if (name == kLocation) {
            known = kLocation;
        } else if (entry_ == Entry::Reflexive && name == kTranslation) {
            known = kTranslation;
        } else if (entry_ == Entry::Reflexive && name == kChunkCount) {
            known = kChunkCount;
        } else {
            return;
        }
        inField_ = true;
        field_.Start(known, at, at + EventLength());
        DeliverCharacterData(true);
    }

    void Interrupt() {
        if (depth_ >= 3 && inField_) ++field_.group;
    }

    void EndField() {
        inField_ = false;
        DeliverCharacterData(false);
        if (field_.name == kLocation) {
            const Moved m = Move(field_);
            if (m.moved) Replace(field_, m);
            if (entry_ == Entry::Reflexive && m.value == scenario::layout::kScriptsPointer) {
                scriptsList_ = true;
            }
        } else if (field_.name == kTranslation) {
            const Moved m = Move(field_);
            if (hasTranslation_) {
                if (m.moved) Replace(field_, m);
            } else {
                // The first Translation is set instead when the entry is the scripts list. The
                // fields trade places rather than copy, so their buffers are reused.
                hasTranslation_ = true;
                translationMove_ = m;
                std::swap(translation_, field_);
            }
        } else if (!hasChunkCount_) {
            hasChunkCount_ = true;
            std::swap(chunkCount_, field_);
        }
    }

    void EndEntry(std::size_t endTag) {
        if (entry_ == Entry::Reflexive) {
            std::string missing;  // the fields to insert, one per line
            if (scriptsList_) {
                found_ = true;
                if (hasTranslation_) {
                    Set(translation_, recordsOffsetText_);
                } else {
                    missing += Line(kTranslation, recordsOffsetText_);
                }
                if (hasChunkCount_) {
                    if (chunkCount_.interrupted) RefuseInterrupted(chunkCount_);
                    Set(chunkCount_, countText_);
                } else {
                    missing += Line(kChunkCount, countText_);
                }
            } else if (hasTranslation_ && translationMove_.moved) {
                Replace(translation_, translationMove_);
            }
            if (!missing.empty()) {
                const std::string entryIndent =
                    units_->IndentationOf(entryStart_).value_or(RootIndentation() + Unit());
                InsertBefore(endTag, entryIndent, Indented(missing, entryIndent + Unit()));
            }
        }
        // An entry's edits come in document order but for its first Translation's and
        // ChunkCount's, made last: put them in order here (no two begin at one place), so the
        // whole list stays ordered.
        std::sort(edits_.begin() + static_cast<std::ptrdiff_t>(entryEdits_), edits_.end(),
                  [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        entry_ = Entry::Other;
        HandOver(endTag);  // no later edit lies before the end of this entry
    }

    // The new bytes up to `upTo` of the file read: the bytes not yet handed over, with the edits
    // made so far.
    void HandOver(std::size_t upTo) {
        for (const Edit& e : edits_) {
            Out(bytes_.substr(emitted_, e.begin - emitted_));
            Out(e.bytes);
            emitted_ = e.end;
        }
        edits_.clear();
        if (upTo > emitted_) {
            Out(bytes_.substr(emitted_, upTo - emitted_));
            emitted_ = upTo;
        }
    }

    // Gathers short runs into one of about 1 MiB, so that each write is large.
    void Out(std::string_view run) {
        constexpr std::size_t kRun = 1 << 20;
        if (out_.size() + run.size() > kRun && !out_.empty()) {
            write_(out_);
            out_.clear();
        }
        if (run.size() >= kRun) {
            write_(run);
            return;
        }
        if (out_.capacity() < kRun) out_.reserve(kRun);
        out_.append(run);
    }

    void EndRoot(std::size_t endTag, bool emptyTag) {
        if (found_) return;
        const std::string rootIndent = RootIndentation();
        const std::string entryIndent = rootIndent + Unit();
        const std::string fields = Line(kLocation, kScriptsListLocationText) +
                                   Line(kTranslation, recordsOffsetText_) +
                                   Line(kChunkCount, countText_);
        const std::string entry = entryIndent + "<" + std::string(kReflexive) + ">\n" +
                                  Indented(fields, entryIndent + Unit()) + entryIndent + "</" +
                                  std::string(kReflexive) + ">\n";
        if (!emptyTag) {
            InsertBefore(endTag, rootIndent, entry);
            return;
        }
        // <root/> opens up: "/>" becomes ">", the entry, and an end tag of the root's name.
        const std::size_t w = units_->Width();
        const std::string lineEnd = units_->LineEnd();
        edits_.push_back({endTag - 2 * w, endTag,
                          units_->Encode(">" + lineEnd + LineEnds(entry) + rootIndent + "</") +
                              std::string(units_->NameBytes(rootStart_)) + units_->Encode(">")});
    }

    // Inserts lines (each ending in "\n", which becomes the file's line end) before an end tag:
    // at the start of its line when only blanks precede it there, else on lines of their own
    // after which the end tag follows at the parent's indentation.
    void InsertBefore(std::size_t endTag, const std::string& parentIndent, const std::string& lines) {
        const std::size_t lineStart = units_->BlanksBefore(endTag);
        if (units_->LineStartsAt(lineStart)) {
            edits_.push_back({lineStart, lineStart, units_->Encode(LineEnds(lines))});
        } else {
            edits_.push_back({endTag, endTag,
                              units_->Encode(units_->LineEnd() + LineEnds(lines) + parentIndent)});
        }
    }

    // "\n" as the file's line end.
    std::string LineEnds(std::string_view text) const {
        const std::string lineEnd = units_->LineEnd();
        std::string out;
        for (const char c : text) {
            if (c == '\n') {
                out += lineEnd;
            } else {
                out += c;
            }
        }
        return out;
    }

    static std::string Line(std::string_view name, std::string_view value) {
        std::string line = "<";
        line.append(name).append(">").append(value).append("</").append(name).append(">\n");
        return line;
    }

    static std::string Indented(std::string_view lines, const std::string& indent) {
        std::string out;
        std::size_t at = 0;
        while (at < lines.size()) {
            const std::size_t end = lines.find('\n', at) + 1;
            out += indent;
            out.append(lines.substr(at, end - at));
            at = end;
        }
        return out;
    }

    std::string RootIndentation() const { return units_->IndentationOf(rootStart_).value_or(""); }

    // The step from the root's indentation to its first entry's; a tab when there is none.
    std::string Unit() const {
        if (firstEntryStart_) {
            const std::optional<std::string> entry = units_->IndentationOf(*firstEntryStart_);
            const std::string root = RootIndentation();
            if (entry && entry->size() > root.size() && entry->starts_with(root)) {
                return entry->substr(root.size());
            }
        }
        return "\t";
    }

    // The characters [from, to) of the field's text replaced by `ascii`: the first piece that
    // holds some of them takes it and the others lose theirs; the whitespace around them, CDATA
    // delimiters and other markup stay. When there are none, `ascii` goes at the start of the
    // field's content (an empty-element tag opens up).
    void Replace(const FieldText& f, std::size_t from, std::size_t to, const std::string& ascii) {
        if (from == to) {
            const std::size_t w = units_->Width();
            if (f.emptyTag) {
                edits_.push_back({f.contentBegin - 2 * w, f.contentBegin,
                                  units_->Encode(">" + ascii + "</" + std::string(f.name) + ">")});
            } else {
                edits_.push_back({f.contentBegin, f.contentBegin, units_->Encode(ascii)});
            }
            return;
        }
        bool first = true;
        const std::string_view text = f.text;
        for (const FieldText::Piece& p : f.pieces) {
            if (p.to <= from || p.from >= to) continue;
            std::size_t begin = p.begin;
            std::size_t end = p.end;
            if (!p.reference) {
                // Text of the piece before and after the characters replaced keeps its bytes.
                const std::size_t cut = std::max(from, p.from), resume = std::min(to, p.to);
                begin += units_->BytesOf(text.substr(p.from, cut - p.from), p);
                end -= units_->BytesOf(text.substr(resume, p.to - resume), p);
            }
            edits_.push_back({begin, end, first ? units_->Encode(ascii) : std::string()});
            first = false;
        }
    }

    struct Moved {
        double value = 0;
        bool moved = false;
        std::size_t from = 0, to = 0;  // the number's characters in the field's text
        std::string text;              // the moved number
    };

    // A moved number replaces the number's characters only; a set text the whole text.
    void Replace(const FieldText& f, const Moved& m) { Replace(f, m.from, m.to, m.text); }
    void Set(const FieldText& f, const std::string& ascii) {
        const std::string_view text = f.Trimmed();
        const auto from = static_cast<std::size_t>(text.data() - f.text.data());
        Replace(f, from, from + text.size(), ascii);
    }

    // The move rule on a Location or Translation.
    Moved Move(const FieldText& f) const {
        if (!f.Present()) Refuse(f, "has no text");
        if (f.interrupted) RefuseInterrupted(f);
        const std::string_view text = f.Trimmed();
        const platform::ReadNumberResult read = platform::ReadNumber(text);
        const double value = read.value;
        if (!(value >= insertOffset_)) return {value, false, 0, 0, {}};
        const double moved = value + static_cast<double>(insertedLength_);
        if (!(moved >= 0.0 && moved <= kLargestOffset && std::floor(moved) == moved)) {
            Refuse(f, "holds \"" + std::string(text) + "\", which moved by " +
                          std::to_string(insertedLength_) +
                          " is not a whole number from 0 to 0xFFFFFFFF");
        }
        // Hexadecimal digits right after a decimal number ("9216a") would join the new
        // hexadecimal one and change what it reads as: they go with the number.
        std::size_t end = read.end;
        while (end < text.size() && IsHexDigit(text[end])) ++end;
        const auto from = static_cast<std::size_t>(text.data() - f.text.data());
        return {moved, true, from, from + end, OffsetText(moved)};
    }

    [[noreturn]] void RefuseInterrupted(const FieldText& f) const {
        Refuse(f, "has text on both sides of a comment, processing instruction or element, so "
                  "the number it holds is unclear");
    }

    [[noreturn]] void Refuse(const FieldText& f, const std::string& what) const {
        // The document is well-formed up to here, so a second pass finds the field's place.
        const XmlPosition at =
            platform::PositionAt(bytes_, platform::XmlSource::FileBytes, f.start);
        throw platform::RefusedError(subject_ + " cannot be updated: its " + std::string(f.name) +
                                     " at line " + std::to_string(at.line) + ", column " +
                                     std::to_string(at.column) + " " + what);
    }

    const std::function<void(std::string_view)>& write_;
    std::string out_;          // new bytes not yet handed over
    std::size_t emitted_ = 0;  // the bytes read that are handed over, edited, up to here
    const std::string_view bytes_;
    const int32_t insertedLength_;
    const double insertOffset_;
    const std::string subject_;
    std::string recordsOffsetText_;
    std::string countText_;

    std::optional<Units> units_;  // known from the root element on
    int depth_ = 0;               // elements open; the root is 1
    std::size_t rootStart_ = 0;
    std::optional<std::size_t> firstEntryStart_;
    bool found_ = false;
    bool inCdata_ = false;

    Entry entry_ = Entry::Other;
    std::size_t entryStart_ = 0;
    bool scriptsList_ = false;
    std::size_t entryEdits_ = 0;  // the edits before the entry's
    bool hasTranslation_ = false;
    FieldText translation_;  // the entry's first Translation
    Moved translationMove_;
    bool hasChunkCount_ = false;
    FieldText chunkCount_;  // its first ChunkCount

    bool inField_ = false;
    FieldText field_;

    std::vector<Edit> edits_;
};

}  // namespace

void UpdateScnrXml(std::string_view bytes, int32_t insertedLength, int32_t insertOffset,
                   int32_t addedChunks, std::string_view fileName,
                   const std::function<void(std::string_view)>& write) {
    const std::string subject = "the companion XML \"" + std::string(fileName) + "\"";
    Update update(bytes, insertedLength, insertOffset, addedChunks, subject, write);
    try {
        platform::ParseXml(bytes, platform::XmlSource::FileBytes, update);
    } catch (const platform::MalformedXmlError& e) {
        throw platform::MalformedXmlError(subject + " " + e.what(), e.Line(), e.Column());
    }
    update.Finish();
}

}  // namespace compiler
