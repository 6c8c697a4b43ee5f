// The companion-XML update on arbitrary bytes, reached through Build with the in-memory seam.
// A refusal leaves both files and the state as they were, and comes only for a document that
// does not parse or that this file's own model of the rule refuses. A success writes the same
// meta file as with a plain companion, a companion whose size is linear in the input's, and one
// that is byte-faithful: input and output are parsed into event lists of this file's own and
// must be equal (markup bytes included) but for the numbers the model says change, whose new
// texts it computes itself, and the fields or entry it says are inserted, each on its own line.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScenario.h"
#include "compiler/Build.h"
#include "platform/Errors.h"
#include "platform/TextNumber.h"
#include "platform/XmlParser.h"

namespace {

using fuzzscn::Require;

// ---- The events -------------------------------------------------------------------------

// One parser event. Character data comes as one event per run between two pieces of markup;
// `raw` holds the event's bytes in the file, so quoting, references and line ends count too.
struct Event {
    enum class Kind { Start, End, Text, CdataStart, CdataEnd, Comment, Instruction };
    Kind kind = Kind::Text;
    std::string name;                     // element name, instruction target
    std::string text;                     // character data, comment, instruction data
    std::vector<std::string> attributes;  // name, value, name, value, ...
    std::string raw;
    std::size_t offset = 0;  // where `raw` begins in the file
    std::size_t end = 0;     // a Start: the index of its End
};
using Kind = Event::Kind;

struct Events {
    std::vector<Event> list;
    std::size_t root = 0;       // the root's Start
    std::size_t rootBegin = 0;  // the root element's bytes in the file
    std::size_t rootEnd = 0;
};

class Recorder final : public platform::XmlHandler {
public:
    Recorder(std::string_view bytes, Events& out) : bytes_(bytes), out_(out) {}

    void StartElement(const char* name, const char** attributes) override {
        Event e = Markup(Kind::Start);
        e.name = name;
        for (const char** a = attributes; *a != nullptr; ++a) e.attributes.emplace_back(*a);
        if (open_.empty()) {
            out_.root = out_.list.size();
            out_.rootBegin = EventOffset();
        }
        open_.push_back(out_.list.size());
        out_.list.push_back(std::move(e));
    }
    void EndElement() override {
        const std::size_t start = open_.back();
        open_.pop_back();
        out_.list.push_back(Markup(Kind::End));
        out_.list[start].end = out_.list.size() - 1;
        if (open_.empty()) {
            // An empty-element tag's end takes no bytes: the root then ends with its start tag.
            out_.rootEnd = std::max(EventOffset() + EventLength(),
                                    out_.rootBegin + out_.list[start].raw.size());
        }
    }
    void CharacterData(std::string_view text) override {
        if (!inText_) {
            inText_ = true;
            textBegin_ = EventOffset();
            text_.clear();
        }
        text_.append(text);
        textEnd_ = EventOffset() + EventLength();
    }
    void StartCdata() override { out_.list.push_back(Markup(Kind::CdataStart)); }
    void EndCdata() override { out_.list.push_back(Markup(Kind::CdataEnd)); }
    void Comment(const char* text) override {
        Event e = Markup(Kind::Comment);
        e.text = text;
        out_.list.push_back(std::move(e));
    }
    void ProcessingInstruction(const char* target, const char* data) override {
        Event e = Markup(Kind::Instruction);
        e.name = target;
        e.text = data;
        out_.list.push_back(std::move(e));
    }

private:
    // Ends the run of character data before this markup.
    Event Markup(Kind kind) {
        if (inText_) {
            inText_ = false;
            Event t;
            t.text = std::move(text_);
            t.raw = std::string(bytes_.substr(textBegin_, textEnd_ - textBegin_));
            t.offset = textBegin_;
            out_.list.push_back(std::move(t));
            text_.clear();
        }
        Event e;
        e.kind = kind;
        e.raw = std::string(bytes_.substr(EventOffset(), EventLength()));
        e.offset = EventOffset();
        return e;
    }

    std::string_view bytes_;
    Events& out_;
    std::vector<std::size_t> open_;
    bool inText_ = false;
    std::string text_;
    std::size_t textBegin_ = 0, textEnd_ = 0;
};

// The document's events; none when the parser refuses it.
std::optional<Events> Parse(std::string_view bytes) {
    Events events;
    Recorder recorder(bytes, events);
    try {
        platform::ParseXml(bytes, platform::XmlSource::FileBytes, recorder);
    } catch (const platform::MalformedXmlError&) {
        return std::nullopt;
    }
    return events;
}

// The children of the element that starts at `start`.
std::vector<std::size_t> Children(const Events& d, std::size_t start) {
    std::vector<std::size_t> kids;
    for (std::size_t i = start + 1; i < d.list[start].end;
         i = d.list[i].kind == Kind::Start ? d.list[i].end + 1 : i + 1) {
        kids.push_back(i);
    }
    return kids;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool Blank(std::string_view s) {
    for (const char c : s) {
        if (!IsXmlSpace(c)) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Markup of ASCII characters as ASCII, whether the file is 8-bit or UTF-16 (a raw zero byte
// is no character of a document that parses).
std::string Ascii(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        if (c != '\0') out += c;
    }
    return out;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// ---- The layout of inserted lines ----------------------------------------------------------

// A file's code units: ASCII markup and whitespace take one unit each, of one byte, or of two
// in UTF-16 (told by the root's start tag, whose "<" has a zero byte beside it).
class Units {
public:
    Units(std::string_view bytes, const Event& rootStart) : bytes_(bytes) {
        const std::string& tag = rootStart.raw;
        if (tag.size() >= 2 && tag[0] == '\0') {
            width_ = 2;
            bigEndian_ = true;
        } else if (tag.size() >= 2 && tag[1] == '\0') {
            width_ = 2;
        }
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            start_ = 3;
        } else if (width_ == 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
            start_ = 2;
        }
    }

    bool Is(std::size_t at, char c) const {
        if (at + width_ > bytes_.size()) return false;
        if (width_ == 1) return bytes_[at] == c;
        return bytes_[at + (bigEndian_ ? 0 : 1)] == '\0' && bytes_[at + (bigEndian_ ? 1 : 0)] == c;
    }

    std::string Encode(std::string_view ascii) const {
        std::string out;
        for (const char c : ascii) {
            if (width_ == 2 && bigEndian_) out += '\0';
            out += c;
            if (width_ == 2 && !bigEndian_) out += '\0';
        }
        return out;
    }

    // The first line end of the file; LF when there is none.
    std::string LineEnd() const {
        for (std::size_t at = start_; at + width_ <= bytes_.size(); at += width_) {
            if (Is(at, '\n')) return "\n";
            if (Is(at, '\r')) return Is(at + width_, '\n') ? "\r\n" : "\r";
        }
        return "\n";
    }

    // The blanks before `at` when only they precede it on its line; none otherwise.
    std::optional<std::string> Indentation(std::size_t at) const {
        std::string blanks;
        while (at >= start_ + width_ && (Is(at - width_, ' ') || Is(at - width_, '\t'))) {
            at -= width_;
            blanks.insert(blanks.begin(), Is(at, ' ') ? ' ' : '\t');
        }
        if (at == start_ || Is(at - width_, '\n') || Is(at - width_, '\r')) return blanks;
        return std::nullopt;
    }

private:
    std::string_view bytes_;
    std::size_t width_ = 1;
    bool bigEndian_ = false;
    std::size_t start_ = 0;
};

// Where the new lines go, as the input says: the file's line end, the indentation unit (the
// root's first child one unit deeper than the root, else a tab) and the root's indentation.
struct Layout {
    std::string lineEnd;
    std::string unit;
    std::string rootIndent;
};

// ---- The rule, modelled here --------------------------------------------------------------

struct Rule {
    double insertion = 0;      // offsets from here on move
    double inserted = 0;       // by this much
    double recordsOffset = 0;  // what Build wrote to the meta file's scripts list
    double count = 0;
};

constexpr double kScriptsListLocation = 0x4A0;

// A field's character data: the runs between its other children (comments, instructions,
// elements, CDATA delimiters), the first before all of them.
struct FieldText {
    std::vector<std::string> runs;
    std::vector<int> groups;           // per run: one more after each comment, instruction, element
    std::vector<std::size_t> others;   // the other children
    bool cdata = false;

    std::string All() const {
        std::string all;
        for (const std::string& r : runs) all += r;
        return all;
    }
    bool Present() const {
        if (cdata) return true;
        for (const std::string& r : runs) {
            if (!Blank(r)) return true;
        }
        return false;
    }
    // Text that is not blank on both sides of a comment, an instruction or an element.
    bool Interrupted() const {
        int seen = -1;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (Blank(runs[i])) continue;
            if (seen >= 0 && seen != groups[i]) return true;
            seen = groups[i];
        }
        return false;
    }
};

FieldText ReadField(const Events& d, std::size_t field) {
    FieldText f;
    f.runs.emplace_back();
    f.groups.push_back(0);
    int group = 0;
    for (const std::size_t kid : Children(d, field)) {
        const Event& e = d.list[kid];
        if (e.kind == Kind::Text) {
            f.runs.back() += e.text;
            continue;
        }
        if (e.kind == Kind::CdataStart) f.cdata = true;
        if (e.kind != Kind::CdataStart && e.kind != Kind::CdataEnd) ++group;
        f.others.push_back(kid);
        f.runs.emplace_back();
        f.groups.push_back(group);
    }
    return f;
}

// What the update must do to one field.
struct Expect {
    bool moves = false;      // else the whole text is set to what Build wrote
    std::string text;        // a moved number's new text
    double value = 0;        // what the new text reads
    std::size_t length = 0;  // a moved number: its characters, from the text's first non-blank
};

struct Plan {
    bool refuse = false;
    std::map<std::size_t, Expect> fields;                     // by the field's Start
    std::map<std::size_t, std::vector<std::string>> missing;  // by a scripts-list entry's Start
    bool append = false;
};

struct Move {
    bool refuse = false;
    bool moves = false;
    double value = 0;        // after the move
    std::size_t length = 0;  // the characters of the number read
};

Move MoveOf(const FieldText& f, const Rule& r) {
    if (!f.Present() || f.Interrupted()) return {true};
    const std::string all = f.All();
    const std::string_view text = Trim(all);
    const platform::ReadNumberResult read = platform::ReadNumber(text);
    Require(read.value == platform::Val(text) && read.end <= text.size(),
            "the number reader agrees with Val");
    const double value = read.value;
    if (!(value >= r.insertion)) return {false, false, value};
    const double moved = value + r.inserted;
    if (!(moved >= 0 && moved <= 4294967295.0 && std::floor(moved) == moved)) return {true};
    // Hexadecimal digits right after the number would join the new one: they go with it.
    std::size_t length = read.end;
    while (length < text.size() && std::isxdigit(static_cast<unsigned char>(text[length]))) ++length;
    return {false, true, moved, length};
}

Plan PlanFor(const Events& d, const Rule& r) {
    Plan plan;
    bool found = false;
    for (const std::size_t entry : Children(d, d.root)) {
        const Event& e = d.list[entry];
        const bool reflexive = e.kind == Kind::Start && e.name == "Reflexive";
        if (!reflexive && !(e.kind == Kind::Start && e.name == "Dependency")) continue;
        bool scriptsList = false;
        std::optional<std::size_t> translation, chunkCount;
        for (const std::size_t field : Children(d, entry)) {
            const Event& fe = d.list[field];
            if (fe.kind != Kind::Start) continue;
            const bool location = fe.name == "Location";
            if (location || (reflexive && fe.name == "Translation")) {
                const Move m = MoveOf(ReadField(d, field), r);
                if (m.refuse) {
                    plan.refuse = true;
                    return plan;
                }
                if (m.moves) {
                    plan.fields[field] = {true, "0x" + platform::Hex(m.value), m.value, m.length};
                }
                if (location && reflexive && m.value == kScriptsListLocation) scriptsList = true;
                if (!location && !translation) translation = field;
            } else if (reflexive && fe.name == "ChunkCount" && !chunkCount) {
                chunkCount = field;
            }
        }
        if (!scriptsList) continue;
        found = true;
        if (translation) {
            plan.fields[*translation] = {false, "", r.recordsOffset};
        } else {
            plan.missing[entry].push_back("Translation");
        }
        if (chunkCount) {
            if (ReadField(d, *chunkCount).Interrupted()) {
                plan.refuse = true;
                return plan;
            }
            plan.fields[*chunkCount] = {false, "", r.count};
        } else {
            plan.missing[entry].push_back("ChunkCount");
        }
    }
    plan.append = !found;
    return plan;
}

// ---- Input against output ---------------------------------------------------------------

class Comparison {
public:
    Comparison(std::string_view aBytes, const Events& a, std::string_view bBytes, const Events& b,
               const Plan& plan, const Rule& rule)
        : a_(a),
          b_(b),
          plan_(plan),
          rule_(rule),
          aUnits_(aBytes, a.list[a.root]),
          bUnits_(bBytes, b.list[b.root]),
          bBytes_(bBytes) {
        layout_.lineEnd = aUnits_.LineEnd();
        layout_.rootIndent = aUnits_.Indentation(a.list[a.root].offset).value_or("");
        layout_.unit = "\t";
        for (const std::size_t kid : Children(a, a.root)) {
            if (a.list[kid].kind != Kind::Start) continue;
            const std::optional<std::string> child = aUnits_.Indentation(a.list[kid].offset);
            if (child && child->size() > layout_.rootIndent.size() &&
                child->starts_with(layout_.rootIndent)) {
                layout_.unit = child->substr(layout_.rootIndent.size());
            }
            break;
        }
    }

    void Run() {
        // Before and after the root: equal, event for event.
        const std::size_t aAfter = a_.list[a_.root].end + 1, bAfter = b_.list[b_.root].end + 1;
        Require(a_.root == b_.root, "the events before the root");
        for (std::size_t i = 0; i < a_.root; ++i) Same(a_.list[i], b_.list[i]);
        Require(a_.list.size() - aAfter == b_.list.size() - bAfter, "the events after the root");
        for (std::size_t i = 0; aAfter + i < a_.list.size(); ++i) {
            Same(a_.list[aAfter + i], b_.list[bAfter + i]);
        }
        Root();
    }

private:
    void Same(const Event& x, const Event& y) const {
        Require(x.kind == y.kind && x.name == y.name && x.text == y.text &&
                    x.attributes == y.attributes,
                "an event that must stay as it was");
        Require(x.raw == y.raw, "the bytes of markup or text that must stay as they were");
    }

    // The node at `i` and its subtree against the one at `k`.
    void Exact(std::size_t i, std::size_t k) const {
        const std::size_t n = a_.list[i].kind == Kind::Start ? a_.list[i].end - i + 1 : 1;
        const std::size_t m = b_.list[k].kind == Kind::Start ? b_.list[k].end - k + 1 : 1;
        Require(n == m, "a subtree that must stay as it was");
        for (std::size_t j = 0; j < n; ++j) Same(a_.list[i + j], b_.list[k + j]);
    }

    // The tags of an element that may have been an empty-element tag opened up ("/>" to ">").
    void Tags(std::size_t i, std::size_t k, bool mayOpen) const {
        const Event& x = a_.list[i];
        const Event& y = b_.list[k];
        Require(x.kind == Kind::Start && y.kind == Kind::Start && x.name == y.name &&
                    x.attributes == y.attributes,
                "an element that must stay as it was");
        const std::string& xEnd = a_.list[x.end].raw;
        const std::string& yEnd = b_.list[y.end].raw;
        if (!(mayOpen && xEnd.empty() && !yEnd.empty())) {
            Require(x.raw == y.raw && xEnd == yEnd, "the tags of an element");
            return;
        }
        // One code unit less: the "/" before the ">".
        Require(x.raw.size() > y.raw.size(), "an opened tag");
        const std::size_t unit = x.raw.size() - y.raw.size();
        Require((unit == 1 || unit == 2) && x.raw.size() >= 2 * unit, "an opened tag's unit");
        Require(x.raw.compare(0, x.raw.size() - 2 * unit, y.raw, 0, y.raw.size() - unit) == 0 &&
                    x.raw.compare(x.raw.size() - unit, unit, y.raw, y.raw.size() - unit, unit) == 0,
                "an opened tag loses only its \"/\"");
    }

    void Root() {
        const std::size_t ra = a_.root, rb = b_.root;
        Tags(ra, rb, plan_.append);
        const std::string entryIndent = layout_.rootIndent + layout_.unit;
        const std::vector<std::size_t> kids = Kids(
            Children(a_, ra), Children(b_, rb), plan_.append, entryIndent,
            [&](std::size_t i, std::size_t k) {
                const Event& e = a_.list[i];
                if (e.kind == Kind::Start && (e.name == "Reflexive" || e.name == "Dependency")) {
                    Entry(i, k);
                } else {
                    Exact(i, k);
                }
            });
        if (!plan_.append) return;
        Require(kids.size() == 1, "one entry appended");
        const Event& entry = b_.list[kids[0]];
        Require(entry.name == "Reflexive" && Ascii(entry.raw) == "<Reflexive>",
                "the appended entry's tag");
        LineEndAt(entry.offset + entry.raw.size());
        const std::vector<std::size_t> fields = Children(b_, kids[0]);
        std::map<std::string, int> seen;
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const Event& f = b_.list[fields[j]];
            if (f.kind == Kind::Text) {
                Require(Blank(f.text), "only whitespace between the appended entry's fields");
                continue;
            }
            Require(f.kind == Kind::Start, "only fields in the appended entry");
            OnItsLine(fields, j, entryIndent + layout_.unit);
            ++seen[f.name];
            if (f.name == "Location") {
                Inserted(fields[j], kScriptsListLocation);
            } else if (f.name == "Translation") {
                Inserted(fields[j], rule_.recordsOffset);
            } else {
                Require(f.name == "ChunkCount", "the appended entry's field names");
                Inserted(fields[j], rule_.count);
            }
        }
        Require(seen.size() == 3 && seen["Location"] == 1 && seen["Translation"] == 1 &&
                    seen["ChunkCount"] == 1,
                "the appended entry has its three fields once each");
    }

    void Entry(std::size_t i, std::size_t k) {
        Tags(i, k, false);
        const auto missing = plan_.missing.find(i);
        const bool inserts = missing != plan_.missing.end();
        const std::string fieldIndent =
            aUnits_.Indentation(a_.list[i].offset).value_or(layout_.rootIndent + layout_.unit) +
            layout_.unit;
        const std::vector<std::size_t> added = Kids(
            Children(a_, i), Children(b_, k), inserts, fieldIndent, [&](std::size_t x, std::size_t y) {
                const auto expect = plan_.fields.find(x);
                if (expect != plan_.fields.end()) {
                    Field(x, y, expect->second);
                } else {
                    Exact(x, y);
                }
            });
        if (!inserts) return;
        std::vector<std::string> names;
        for (const std::size_t f : added) {
            const Event& e = b_.list[f];
            names.push_back(e.name);
            Inserted(f, e.name == "Translation" ? rule_.recordsOffset : rule_.count);
        }
        std::vector<std::string> want = missing->second;
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        Require(names == want, "the inserted fields are the missing ones");
    }

    // A number the update wrote into a field it made: one text, read back as `value`.
    void Inserted(std::size_t k, double value) const {
        const Event& e = b_.list[k];
        Require(Ascii(e.raw) == "<" + e.name + ">", "an inserted field's tag has no attributes");
        const std::vector<std::size_t> kids = Children(b_, k);
        Require(kids.size() == 1 && b_.list[kids[0]].kind == Kind::Text, "an inserted field's text");
        Require(platform::Val(Trim(b_.list[kids[0]].text)) == value, "an inserted field's value");
    }

    // The file's line end, in its encoding, at `at` in the output.
    void LineEndAt(std::size_t at) const {
        const std::string lineEnd = bUnits_.Encode(layout_.lineEnd);
        Require(bBytes_.compare(at, lineEnd.size(), lineEnd) == 0, "the file's line end after new markup");
    }

    // The inserted element at bKids[j] stands on a line of its own, at `indent`.
    void OnItsLine(const std::vector<std::size_t>& bKids, std::size_t j,
                   const std::string& indent) const {
        const Event& e = b_.list[bKids[j]];
        Require(bUnits_.Indentation(e.offset) == indent, "an inserted element's indentation");
        LineEndAt(b_.list[e.end].offset + b_.list[e.end].raw.size());
        Require(j > 0 && j + 1 < bKids.size(), "text around an inserted element");
        const Event& before = b_.list[bKids[j - 1]];
        const Event& after = b_.list[bKids[j + 1]];
        Require(before.kind == Kind::Text && after.kind == Kind::Text,
                "text around an inserted element");
        const std::size_t lineEnd = before.text.find_last_of('\n');
        Require(lineEnd != std::string::npos &&
                    before.text.find_first_not_of(" \t", lineEnd + 1) == std::string::npos,
                "an inserted element starts its line");
        Require(after.text.starts_with('\n'), "an inserted element ends its line");
    }

    // Children pair by pair; when `inserts`, b's may end in inserted elements with whitespace
    // around them, which are returned. Only whitespace may join the text a's children end in.
    template <class Pair>
    std::vector<std::size_t> Kids(const std::vector<std::size_t>& aKids,
                                  const std::vector<std::size_t>& bKids, bool inserts,
                                  const std::string& indent, Pair pair) {
        if (!inserts) {
            Require(aKids.size() == bKids.size(), "the number of children");
            for (std::size_t j = 0; j < aKids.size(); ++j) pair(aKids[j], bKids[j]);
            return {};
        }
        std::size_t kept = aKids.size();
        std::string_view lastText;
        if (kept > 0 && a_.list[aKids.back()].kind == Kind::Text) {
            lastText = a_.list[aKids.back()].text;
            --kept;
        }
        Require(bKids.size() >= kept, "the children before an insertion");
        for (std::size_t j = 0; j < kept; ++j) pair(aKids[j], bKids[j]);
        std::vector<std::size_t> inserted;
        std::string_view before;
        for (std::size_t j = kept; j < bKids.size(); ++j) {
            const Event& e = b_.list[bKids[j]];
            if (e.kind == Kind::Start) {
                OnItsLine(bKids, j, indent);
                inserted.push_back(bKids[j]);
                continue;
            }
            Require(e.kind == Kind::Text, "only text and inserted elements at the end");
            if (inserted.empty()) {
                before = e.text;
            } else {
                Require(Blank(e.text), "only whitespace after an inserted element");
            }
        }
        Require(!inserted.empty(), "an insertion was made");
        Require(TrimEnd(before) == TrimEnd(lastText), "the text before an insertion");
        return inserted;
    }

    // A field whose number the update changes: only the number's characters differ.
    void Field(std::size_t i, std::size_t k, const Expect& expect) const {
        const FieldText fa = ReadField(a_, i);
        const FieldText fb = ReadField(b_, k);
        const std::string aAll = fa.All();
        const std::string bAll = fb.All();
        const std::string_view aText = Trim(aAll);
        Tags(i, k, aText.empty());
        Require(fa.others.size() == fb.others.size(), "a field keeps its other children");
        for (std::size_t j = 0; j < fa.others.size(); ++j) Exact(fa.others[j], fb.others[j]);
        if (aText.empty()) {
            // No text before: the new one goes somewhere into the field's whitespace.
            const std::string bNumber(Trim(bAll));
            Require(!expect.moves && !bNumber.empty() && platform::Val(bNumber) == expect.value,
                    "a set number reads back");
            std::size_t changed = 0;
            for (std::size_t j = 0; j < fa.runs.size(); ++j) {
                if (fa.runs[j] == fb.runs[j]) continue;
                ++changed;
                const std::size_t at = fb.runs[j].find(bNumber);
                Require(at != std::string::npos &&
                            fb.runs[j].substr(0, at) + fb.runs[j].substr(at + bNumber.size()) ==
                                fa.runs[j],
                        "a new number in a field without one");
            }
            Require(changed == 1, "a new number in one place");
            return;
        }
        // A moved number's characters, or a set field's whole text, give way to the new number,
        // which takes the place of the first of them; the text around them stays.
        const std::size_t from = static_cast<std::size_t>(aText.data() - aAll.data());
        const std::size_t to = from + (expect.moves ? expect.length : aText.size());
        const std::size_t after = aAll.size() - to;
        Require(bAll.size() >= from + after && bAll.compare(0, from, aAll, 0, from) == 0 &&
                    bAll.compare(bAll.size() - after, after, aAll, to, after) == 0,
                "only the number's characters change");
        const std::string bNumber = bAll.substr(from, bAll.size() - from - after);
        if (expect.moves) Require(bNumber == expect.text, "a moved number's text");
        Require(!bNumber.empty() && platform::Val(bNumber) == expect.value,
                "a changed number reads back");
        // The field as a whole, as the next load reads it, and not just the new characters.
        Require(platform::Val(Trim(bAll)) == expect.value, "a changed field reads back its number");
        std::size_t at = 0;
        bool placed = false;
        for (std::size_t j = 0; j < fa.runs.size(); ++j) {
            std::string run;
            for (const char c : fa.runs[j]) {
                if (at < from || at >= to) {
                    run += c;
                } else if (!placed) {
                    run += bNumber;
                    placed = true;
                }
                ++at;
            }
            Require(run == fb.runs[j], "only the number's characters change");
        }
    }

    const Events& a_;
    const Events& b_;
    const Plan& plan_;
    const Rule& rule_;
    const Units aUnits_, bUnits_;
    const std::string_view bBytes_;
    Layout layout_;
};

// ---- The fixture's Build ----------------------------------------------------------------

struct Reference {
    std::string meta;  // what Build writes for the worked input, whatever the companion
    Rule rule;
};

const Reference& TheReference() {
    static const Reference reference = [] {
        const fuzzscn::Fixture& f = fuzzscn::TheFixture();
        platform::MemoryFileSystem fs = f.Files(f.xml);
        scenario::ScenarioState state = f.loaded;
        compiler::Build(state, fuzzscn::kWorkedInput, fs);
        Reference r;
        r.meta = fs.files.at(f.files.meta).content;
        // The rule's numbers from the two meta files, read as the loader reads them.
        scenario::ScenarioState after;
        scenario::LoadScenario(after, platform::FolderItem(f.files.meta), fs);
        r.rule.insertion = static_cast<double>(
            static_cast<uint32_t>(f.loaded.ScriptTable) + static_cast<uint32_t>(f.loaded.ScriptTableSize));
        r.rule.inserted = static_cast<double>(r.meta.size() - f.meta.size());
        r.rule.recordsOffset = static_cast<double>(static_cast<uint32_t>(after.ScriptsReflexive.Offset));
        r.rule.count = after.ScriptsReflexive.Count;
        Require(r.rule.count == 1 && r.rule.inserted > 0, "the worked input writes one script");
        return r;
    }();
    return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzscn::Fixture& f = fuzzscn::TheFixture();
    const Reference& reference = TheReference();
    const std::string xml(reinterpret_cast<const char*>(data), size);
    platform::MemoryFileSystem fs = f.Files(xml);
    scenario::ScenarioState state = f.loaded;
    const std::optional<Events> input = Parse(xml);
    const std::optional<Plan> plan =
        input ? std::optional<Plan>(PlanFor(*input, reference.rule)) : std::nullopt;
    try {
        Require(compiler::Build(state, fuzzscn::kWorkedInput, fs) == compiler::kBuildDone);
    } catch (const platform::Error& e) {
        Require(state == f.loaded, "a refusal leaves the state");
        Require(fs.files.size() == 2 && fs.files.at(f.files.meta).content == f.meta &&
                    fs.files.at(f.files.xml).content == xml,
                "a refusal leaves both files");
        Require(std::string_view(e.what()).find("companion XML") != std::string_view::npos,
                "a refusal names the companion XML");
        Require(!plan || plan->refuse, "refused a companion that parses and that the rule updates");
        return 0;
    }
    Require(input.has_value(), "accepted a companion that does not parse");
    Require(!plan->refuse, "accepted a companion that the rule refuses");
    Require(fs.files.size() == 2 && fs.files.at(f.files.meta).content == reference.meta,
            "the meta file does not depend on the companion");
    const std::string& written = fs.files.at(f.files.xml).content;
    // Linear in the input: the new numbers and the inserted fields, never the depth squared.
    Require(written.size() <= 80 * size + 512, "the saved size is linear");
    const std::optional<Events> output = Parse(written);
    Require(output.has_value(), "the saved companion parses");
    // Declaration, byte order mark, DOCTYPE and whatever follows the root stay byte for byte.
    Require(written.compare(0, output->rootBegin, xml, 0, input->rootBegin) == 0,
            "the bytes before the root");
    Require(written.compare(output->rootEnd, std::string::npos, xml, input->rootEnd,
                            std::string::npos) == 0,
            "the bytes after the root");
    Comparison(xml, *input, written, *output, *plan, reference.rule).Run();
    return 0;
}
