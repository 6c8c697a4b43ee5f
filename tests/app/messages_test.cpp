// The one voice of the tool's messages: a table with a row for each place that refuses or fails
// in a way the user sees, each produced as the tool produces it and checked for its form
// ("<action> refused: <what is wrong>. <what was kept>"); a check of that check on uneven
// messages; and, per action, the exact text the window's message box shows.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "AppTesting.h"
#include "app/Properties.h"
#include "app/Startup.h"
#include "app/Window1.h"
#include "compiler/Build.h"
#include "compiler/Compile.h"
#include "compiler/Rewrite.h"
#include "platform/Errors.h"
#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "support/MetaFileBuilder.h"
#include "support/ReplaceFiles.h"
#include "support/NestedXml.h"
#include "support/WorkedExample.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuildMeta;
using testsupport::MetaSpec;
using testsupport::Patched;
using testsupport::Put32;
using testsupport::ReadFile;
using testsupport::SameText;
using testsupport::WriteFile;
using testsupport::kWorkedInput;

// ---- the form ----

enum class Verdict { Refused, Failed };

// A place in an XML text as the parser reports it, counted from 1; Form and Row both use it, and
// the default stands for a message that must give no position.
struct Where {
    int line = 0;  // 0: not a refusal of the XML parser
    int column = 0;
};

// What a message must look like, for FormProblems to hold the real text against: the opening made
// of action and verdict, the closing sentence, and parts that must occur in between.
struct Form {
    std::string_view action;
    Verdict verdict = Verdict::Refused;
    std::string kept;          // the sentence on what was kept, whole
    bool keptIsStart = false;  // or only its start (an error's own sentence, naming backups)
    std::vector<std::string> names;  // what "what is wrong" must name
    Where at;
};

// Words that keep their capital wherever they stand: the names of fields and actions.
constexpr std::array<std::string_view, 6> kProperWords{"Input",       "Build",      "Location",
                                                       "Translation", "ChunkCount", "NameAttr"};

// Tells whether a piece of text may start the way it does inside a sentence. Text that begins with
// a small letter, a quote or a digit passes; a capital passes for a proper word alone, so "Input
// is" is accepted and "The file" is not. Empty text fails.
bool StartsProperly(std::string_view text) {
    if (text.empty() || !std::isupper(static_cast<unsigned char>(text[0]))) return !text.empty();
    return std::any_of(kProperWords.begin(), kProperWords.end(), [&](std::string_view word) {
        // The word must end here: the next character may not be a letter or digit, so "Builder"
        // does not pass as "Build".
        return text.starts_with(word) &&
               (text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()])));
    });
}

// Breaks a text into lower-case words without surrounding punctuation, so that repeated phrases
// are found whatever their case or place in a sentence.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        // A word made of punctuation alone is dropped; otherwise just the ends are stripped, so a
        // file name such as map.scnr.xml keeps its inner periods.
        const std::size_t first = word.find_first_not_of(".,:;()\"'");
        if (first == std::string::npos) continue;
        const std::size_t last = word.find_last_not_of(".,:;()\"'");
        word = word.substr(first, last + 1 - first);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        words.push_back(word);
    }
    return words;
}

// Keeps empty parts and returns the whole text as one part when the separator does not occur. The
// separator must not be empty, or the search would stay at the same place for ever.
std::vector<std::string> Split(std::string_view text, std::string_view by) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(by, at);
        parts.emplace_back(text.substr(at, next == std::string_view::npos ? text.npos : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + by.size();
    }
}

// Every way the message departs from the form; none when it reads in the one voice.
std::vector<std::string> FormProblems(const Form& form, const std::string& message) {
    // The checks run in two stages. The prefix and the closing sentence are needed to cut the
    // message apart, so a failure of either returns at once; the later checks work on the pieces
    // and are gathered together, so one message can report several problems.
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& text) { problems.push_back(text); };
    const std::string prefix =
        std::string(form.action) + (form.verdict == Verdict::Refused ? " refused: " : " failed: ");
    if (!message.starts_with(prefix)) {
        problem("does not start with \"" + prefix + "\"");
        return problems;
    }
    std::size_t keptAt = std::string::npos;
    // When the expected sentence is just a beginning, as with backup names that differ from run to
    // run, it is looked for from the end of the message; the text after it is not compared, though
    // the later checks still apply to it.
    if (form.keptIsStart) {
        const std::size_t at = message.rfind(". " + form.kept);
        // The found period must lie after the prefix, or the length of what is wrong, computed
        // below, would wrap round. Adding 2 steps over the period and its blank.
        if (at != std::string::npos && at >= prefix.size()) keptAt = at + 2;
    } else if (message.ends_with(". " + form.kept) &&
               message.size() >= prefix.size() + form.kept.size() + 2) {
        keptAt = message.size() - form.kept.size();
    }
    if (keptAt == std::string::npos) {
        problem("has no sentence \"" + form.kept + "\" on what was kept after what is wrong");
        return problems;
    }
    const std::string_view whole(message);
    // Leaves out the period and blank before the closing sentence. For "Build refused: X. Both
    // files are unchanged." the prefix takes 15 characters and the closing sentence starts at 18,
    // so 18 - 2 - 15 = 1 character remains, the X.
    const std::string_view what = whole.substr(prefix.size(), keptAt - 2 - prefix.size());
    const std::string_view kept = whole.substr(keptAt);

    // Tested first because front() and back() below need a text that is not empty.
    if (what.find_first_not_of(' ') == std::string_view::npos) {
        problem("says nothing about what is wrong");
    } else {
        if (what.front() == ' ' || what.back() == ' ') problem("has blanks around what is wrong");
        if (what.back() == '.') problem("ends what is wrong with a period of its own");
        if (!StartsProperly(what)) problem("starts what is wrong with a capital");
    }
    if (kept.empty() || !std::isupper(static_cast<unsigned char>(kept.front()))) {
        problem("does not start the sentence on what was kept with a capital");
    }
    if (!kept.ends_with('.')) problem("does not end the sentence on what was kept with a period");
    if (whole.find("..") != std::string_view::npos) problem("has \"..\"");
    if (whole.find("  ") != std::string_view::npos) problem("has a double blank");
    for (const char* blankBefore : {" ,", " :", " ;"}) {
        if (whole.find(blankBefore) != std::string_view::npos) {
            problem(std::string("has a blank before \"") + (blankBefore + 1) + "\"");
        }
    }
    // Starts behind the prefix, whose own colon is followed by a text already checked. Errors are
    // chained with colons, and each link has to go on in small letters unless it starts with a
    // proper word.
    for (std::size_t at = whole.find(": ", prefix.size()); at != std::string_view::npos;
         at = whole.find(": ", at + 2)) {
        if (!StartsProperly(whole.substr(at + 2))) {
            problem("has a capital after a colon: \"" + std::string(whole.substr(at, 24)) + "\"");
        }
    }

    // Two sentences: the action's and the one on what was kept, each with a capital.
    const std::vector<std::string> sentences = Split(whole.substr(0, whole.size() - 1), ". ");
    if (sentences.size() != 2) {
        problem("has " + std::to_string(sentences.size()) + " sentences, not 2");
    }
    for (const std::string& sentence : sentences) {
        if (sentence.empty() || !std::isupper(static_cast<unsigned char>(sentence.front()))) {
            problem("has a sentence that is empty or starts without a capital: \"" + sentence + "\"");
        }
    }

    // Looked for in the middle part alone, so a name that occurs merely in the closing sentence
    // does not count.
    for (const std::string& name : form.names) {
        if (what.find(name) == std::string_view::npos) problem("does not name " + name);
    }
    if (form.at.line > 0) {
        const std::string place = " (line " + std::to_string(form.at.line) + ", column " +
                                  std::to_string(form.at.column) + ")";
        if (!what.ends_with(place)) problem("does not end what is wrong with" + place);
    } else if (what.find("(line ") != std::string_view::npos) {
        problem("gives a parser's position where none was expected");
    }

    // No phrase twice: no run of four words occurs twice.
    const std::vector<std::string> words = Words(whole);
    std::map<std::string, int> runs;
    // Written as an addition because words.size() - 4 would wrap round for a message of fewer than
    // four words.
    for (std::size_t i = 0; i + 4 <= words.size(); ++i) {
        const std::string run = words[i] + ' ' + words[i + 1] + ' ' + words[i + 2] + ' ' + words[i + 3];
        // Comparing with exactly 2 reports a run once, however many more times it occurs.
        if (++runs[run] == 2) problem("says \"" + run + "\" twice");
    }
    return problems;
}

// One indented line per entry, each starting with a line break, so an empty list adds nothing to a
// failure text.
std::string Listed(const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems) out += "\n  - " + p;
    return out;
}

// ---- producing the messages ----

constexpr app::Action kStartUpAction{"The tool", "It changed no file."};

// A fresh window and, in a scratch folder, a default scenario the window can load and build.
class Env {
public:
    // Needs a run already started by AppTest's SetUp, because it fetches the window. The
    // initialisers depend on the order of the members: the scratch directory has to exist before
    // canonical() can resolve it, and the scenario is written into the resolved folder.
    explicit Env(apptest::StandInDialogs& standIn)
        : dialogs(standIn),
          window(app::Window1::Instance()),
          folder(fs::canonical(dir.Path())),
          files(testsupport::WriteScenario(
              folder, MetaSpec{}, testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries()))) {}

    apptest::StandInDialogs& dialogs;
    app::Window1* window;
    const app::Action* action = &app::kBuildAction;  // the one the messages are composed for
    testsupport::TempDir dir;
    fs::path folder;  // the scratch folder with symbolic links resolved, as ReplaceFiles names it
    testsupport::ScenarioFiles files;

    // Names the file without creating it: LoadShows writes it first, while the missing-file row
    // loads it as it is.
    fs::path Bad() const { return folder / "bad.scnr.meta"; }

    // {meta}, {xml}, {dir} and {bad} as this scenario's paths.
    std::string Expand(std::string text) const {
        const std::pair<std::string_view, std::string> paths[] = {
            {"{meta}", files.meta.string()}, {"{xml}", files.xml.string()},
            {"{dir}", folder.string()},      {"{bad}", Bad().string()}};
        for (const auto& [key, path] : paths) {
            // Continues after the inserted path, so a path that itself contains the key being
            // replaced is not expanded again.
            for (std::size_t at = text.find(key); at != std::string::npos;
                 at = text.find(key, at + path.size())) {
                text.replace(at, key.size(), path);
            }
        }
        return text;
    }

    // Rewrites the whole file through memory; the patch may also change its length, as the rows
    // that shorten the meta file do.
    void Patch(const fs::path& file, const std::function<void(std::string&)>& patch) const {
        std::string bytes = ReadFile(file);
        patch(bytes);
        WriteFile(file, bytes);
    }

    // Through the window, as the user does it.
    void Load(const fs::path& file) {
        dialogs.answers.push_back(file);
        window->FileLoadscnr()->trigger();
    }
    void Load() { Load(files.meta); }
    void SetInput(std::string_view input) {
        window->Control<QPlainTextEdit>("Input")->setPlainText(
            QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
    }
    void Build(std::string_view input = kWorkedInput) {
        SetInput(input);
        window->Control<QPushButton>("BtnBuild")->click();
    }
    // Convert's button is disabled in the layout, so its handler is called as the click would.
    void Convert(std::string_view input) {
        SetInput(input);
        window->BtnTry_Action();
    }
    // Demands exactly one message, which makes an earlier step that should be silent, such as the
    // Load inside BuildShows, part of the check. On another count the test is marked as failed and
    // the last message, or an empty text, is returned so that the caller can go on.
    std::string OnlyMessage() {
        if (dialogs.messages.size() != 1) {
            ADD_FAILURE() << "the window showed " << dialogs.messages.size() << " messages, not 1"
                          << Listed(dialogs.messages);
            return dialogs.messages.empty() ? std::string() : dialogs.messages.back();
        }
        return dialogs.messages.front();
    }
    std::string LoadShows(const std::string& bytes) {
        WriteFile(Bad(), bytes);
        Load(Bad());
        return OnlyMessage();
    }
    // The scenario is loaded from the files as they are at this moment, so a row changes them
    // before the call when both Load and Build are to see the change.
    std::string BuildShows(std::string_view input = kWorkedInput) {
        Load();
        Build(input);
        return OnlyMessage();
    }
    // Load does not parse the companion, so a broken one is first noticed by Build.
    std::string XmlBuildShows(const std::string& companion) {
        WriteFile(files.xml, companion);
        return BuildShows();
    }
    std::string MetaBuildShows(const MetaSpec& spec) {
        WriteFile(files.meta, BuildMeta(spec));
        return BuildShows();
    }
    // Loads, then changes the meta file on disk before Build reads it.
    std::string ChangedBuildShows(const std::function<void(std::string&)>& change) {
        // Load succeeds on the intact file and records its fields; the change made afterwards is
        // what Build's comparison with the file on disk has to notice.
        Load();
        Patch(files.meta, change);
        Build();
        return OnlyMessage();
    }

    // Where the window cannot reach: the operation called directly, its error composed for the
    // action as the window composes it.
    std::string Composed(const std::function<void()>& run) const {
        try {
            run();
        } catch (const std::exception& e) {
            // ActionMessage gets no verdict, so the choice between "refused" and "failed" comes
            // from the error itself.
            return platform::ActionMessage(action->name, e, action->kept);
        }
        // Reached when the operation succeeded; the empty text then also stops ReadsInTheOneVoice
        // at its first assertion.
        ADD_FAILURE() << "nothing was refused";
        return {};
    }
    // A state of its own, loaded without the window, so the direct calls leave the window's state
    // alone.
    scenario::ScenarioState Loaded() const {
        scenario::ScenarioState state;
        scenario::LoadScenario(state, platform::FolderItem(files.meta));
        return state;
    }
    std::string BuildWith(platform::FileSystemSeam& seam) const {
        scenario::ScenarioState state = Loaded();
        // The seam stands between Build and the disk and causes the failure; passing it by
        // reference lets it count or remember calls across the whole Build.
        return Composed([&] { compiler::Build(state, kWorkedInput, seam); });
    }
    // Both files in memory, as they are on disk.
    platform::MemoryFileSystem Memory() const {
        platform::MemoryFileSystem memory;
        // Keyed by the full path, the same one the loaded state holds, so Build finds its files in
        // memory.
        memory.files[files.meta].content = ReadFile(files.meta);
        memory.files[files.xml].content = ReadFile(files.xml);
        return memory;
    }
    // The rewrite's preconditions on a state changed after a real compile.
    std::string RewriteChecks(const std::function<void(scenario::ScenarioState&)>& change,
                              uint64_t fileLength) const {
        scenario::ScenarioState state = Loaded();
        // Compiled before the change, on an intact state: Compile itself refuses a string data
        // size other than 0x400, and these rows are to reach the later check. The file length is
        // passed in, so a size of 0x80000000 needs no such file.
        const compiler::CompileResult compiled = compiler::Compile(state, kWorkedInput);
        change(state);
        return Composed([&] { compiler::CheckRewritePreconditions(state, compiled, fileLength); });
    }
};

// Fails the write or the flush of one of Build's two temporary files, named by the start of
// its name: Build writes them from two threads, so "the first write" could be either.
class FailingFile final : public platform::FaultyFileSystem {
public:
    // The stem is the fixed start of a temporary name, such as ".map.scnr.meta.tmp-"; what follows
    // differs. The flag chooses which of the two operations fails, the other passing through to
    // the real file system.
    FailingFile(std::string stem, bool flush)
        : FaultyFileSystem(platform::RealFileSystem()), stem_(std::move(stem)), flush_(flush) {}
    void WriteFile(const fs::path& file, const platform::FileContent& content) override {
        if (!flush_ && Named(file)) Fail("write to", file);
        FaultyFileSystem::WriteFile(file, content);
    }
    void Flush(const fs::path& file) override {
        if (flush_ && Named(file)) Fail("flush to disk", file);
        FaultyFileSystem::Flush(file);
    }

private:
    // rfind with position 0 tries a match at the start alone, which makes it a prefix test.
    bool Named(const fs::path& file) const { return file.filename().string().rfind(stem_, 0) == 0; }
    [[noreturn]] static void Fail(const std::string& what, const fs::path& file) {
        // The text becomes part of the message under test, so it too has to start with a small
        // letter and end without a period.
        throw platform::IoError("cannot " + what + " \"" + file.string() + "\": injected failure");
    }
    std::string stem_;
    bool flush_;
};

// Shrinks the meta file on disk to 0x1000 bytes just before Build reads its head, or just
// before the first new file is written, as another program might while Build runs.
class ShrinkingMeta : public platform::FaultyFileSystem {
public:
    // The flag picks the moment. True cuts the file before the first read, so Build's reading
    // meets an early end; false waits for the first write, when the head has been read and checked
    // and the end of the file still has to be copied.
    ShrinkingMeta(fs::path meta, bool beforeRead)
        : FaultyFileSystem(platform::RealFileSystem()), meta_(std::move(meta)), beforeRead_(beforeRead) {}
    std::string Read(const fs::path& file, uint64_t offset, std::size_t length) override {
        if (beforeRead_) Shrink();
        return FaultyFileSystem::Read(file, offset, length);
    }
    void WriteFile(const fs::path& file, const platform::FileContent& content) override {
        if (!beforeRead_) Shrink();
        FaultyFileSystem::WriteFile(file, content);
    }

private:
    // Build writes its two files from two threads: the first write shrinks the file.
    void Shrink() {
        // exchange() returns the old value, so one caller resizes the file even when both writing
        // threads arrive together. The default file of 0x3000 bytes loses two thirds.
        if (!shrunk_.exchange(true)) fs::resize_file(meta_, 0x1000);
    }
    fs::path meta_;
    bool beforeRead_;
    std::atomic<bool> shrunk_{false};
};

// One way to make the tool refuse or fail, with what its message must contain. The row's name
// becomes part of the test's name. `shown` comes last, behind members with defaults, which is why
// the rows spell out empty braces for the position and the kept sentence.
struct Row {
    const char* name;
    const app::Action* action;
    Verdict verdict;
    std::vector<std::string> names;  // {meta}, {xml}, {dir} and {bad} stand for the paths
    Where at = {};
    std::string kept = {};  // the start of the error's own sentence; empty: the action's
    std::function<std::string(Env&)> shown;
};

using V = Verdict;
const app::Action* const kLoad = &app::kLoadAction;
const app::Action* const kBuild = &app::kBuildAction;
const app::Action* const kConvert = &app::kConvertAction;
const app::Action* const kNodeView = &app::kNodeViewAction;

// Converts to five nodes. The rows that select list entry 2 rely on this: it is the call node,
// behind the two begin nodes.
constexpr const char* kConvertInput =
    "<Scripts><Script TypeAttr=\"1\">"
    "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
    "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
    "</ScriptCommand></Script></Scripts>";

// What start-up's catch-all prints for the error `raise` raises, without the program's name
// before it and the line end after it.
std::string StartUpShows(const std::function<void()>& raise) {
    // Holds the error beyond its handler, so that the report is made outside the catch block from
    // the pointer alone.
    std::exception_ptr error;
    try {
        raise();
    } catch (...) {
        error = std::current_exception();
    }
    std::ostringstream err;
    app::ReportUnhandledException(error, false, err);
    std::string line = err.str();
    const std::string lead = "scnr-builder: ";
    EXPECT_TRUE(line.starts_with(lead) && line.ends_with("\n")) << line;
    // The last 1 removes the line end. When the lead is missing, the whole line is returned, and
    // the form check reports it as well.
    return line.starts_with(lead) ? line.substr(lead.size(), line.size() - lead.size() - 1) : line;
}

// Built on the first call and kept for the whole run, so the pointers handed out by RowPointers
// stay valid. The table runs along the path of an action: loader, compile, XML, rewrite, then
// replacing the files. Several rows miss a limit by a single byte.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // The loader, through Load.
        {"load_empty_file", kLoad, V::Refused, {"\"{bad}\"", "field at 0x30", "0x0 bytes long"}, {}, {},
         [](Env& e) { return e.LoadShows(""); }},
        {"load_main_block_field_outside", kLoad, V::Refused, {"\"{bad}\"", "field at 0x474", "0x40 bytes long"},
         {}, {}, [](Env& e) { return e.LoadShows(BuildMeta({}).substr(0, 0x40)); }},
        {"load_anchor_count_below_1", kLoad, V::Refused,
         {"\"{bad}\" is not a scenario meta file", "at 0x30 is 0, below 1"}, {}, {},
         [](Env& e) { return e.LoadShows(Patched({}, [](std::string& b) { Put32(b, 0x30, 0); })); }},
        {"load_records_reach_past_the_file", kLoad, V::Refused,
         {"\"{bad}\"", "script header records (1 record of 0x5C bytes from 0x2FD9) reach 0x3001"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             spec.scripts = {{"x", 1, 4, 0}};
             // One byte too far: the header starts at 0x3000 - 0x27 = 0x2FD9, and the loader reads
             // 0x28 bytes of it, up to 0x3001. The message still gives the full record size of
             // 0x5C.
             spec.scriptsOffset = spec.fileSize - 0x27;
             return e.LoadShows(BuildMeta(spec));
         }},
        {"load_records_outside_any_file", kLoad, V::Refused,
         {"\"{bad}\"", "(2147483647 records of 0x5C bytes from 0x1800) lie outside the file"}, {}, {},
         [](Env& e) { return e.LoadShows(Patched({}, [](std::string& b) { Put32(b, 0x49C, 0x7FFFFFFF); })); }},
        {"load_last_slot_index_outside", kLoad, V::Refused,
         {"\"{bad}\"", "last slot index at 0x2FFF lies outside"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             // ScriptNode becomes 0x3000 - 11 = 0x2FF5, and the two-byte slot index 10 bytes on
             // starts at 0x2FFF, so its second byte lies outside.
             spec.syntaxData = spec.fileSize - 0x24 - 11;
             return e.LoadShows(BuildMeta(spec));
         }},
        {"load_syntax_records_outside", kLoad, V::Refused,
         {"\"{bad}\"", "syntax records (2 records of 0x14 bytes from 0x2FD9) reach 0x3001"}, {}, {},
         [](Env& e) {
             MetaSpec spec = SameText(2, 0);
             // Places the first record at 0x3000 - 39 = 0x2FD9, behind the 0x38-byte head. Two
             // records take 40 bytes, one more than there are.
             spec.syntaxData = spec.fileSize - 0x38 - 39;
             return e.LoadShows(BuildMeta(spec));
         }},
        {"load_text_starting_outside", kLoad, V::Refused,
         {"\"{bad}\"", "text of syntax record 0 starts at 0x3000, outside the file"}, {}, {},
         [](Env& e) { return e.LoadShows(BuildMeta(SameText(2, 0x1000))); }},
        {"load_texts_over_budget", kLoad, V::Refused,
         {"\"{bad}\"", "four times its size (0xC000 bytes) at the text of syntax record 12"}, {}, {},
         [](Env& e) {
             // Thirteen records read one shared text from 0x2000 on towards the end of the file.
             // Twelve readings stay within 4 * 0x3000 = 0xC000 bytes; the thirteenth, record 12
             // counted from 0, goes over.
             MetaSpec spec = SameText(13, 0);
             spec.stringData = std::string(0x400, 'A');
             return e.LoadShows(BuildMeta(spec));
         }},
        {"load_missing_file", kLoad, V::Failed, {"cannot open the file \"{bad}\""}, {}, {},
         [](Env& e) {
             // Nothing has written this file, so opening it fails. That is a failure and not a
             // refusal: the content was not judged.
             e.Load(e.Bad());
             return e.OnlyMessage();
         }},
        {"load_a_folder", kLoad, V::Failed, {"cannot open the file \"{dir}\""}, {}, {},
         [](Env& e) {
             e.Load(e.folder);
             return e.OnlyMessage();
         }},
        {"load_without_the_file_type", kLoad, V::Failed, {"the file type \"scnr\" is not registered"}, {}, {},
         [](Env& e) {
             scenario::FileTypes1::Release();
             e.window->FileLoadscnr()->trigger();
             return e.OnlyMessage();
         }},
        {"load_with_the_file_type_unregistered", kLoad, V::Failed, {"the file type \"scnr\""}, {}, {},
         [](Env& e) {
             platform::ClearFileTypeRegistry();
             e.window->FileLoadscnr()->trigger();
             return e.OnlyMessage();
         }},

        // Compile, through Build.
        {"build_without_a_scenario", kBuild, V::Refused, {"no scenario is loaded", ".scnr.meta"}, {}, {},
         [](Env& e) {
             e.Build();
             return e.OnlyMessage();
         }},
        {"build_a_second_time", kBuild, V::Refused, {"a Build has already succeeded in this run"}, {}, {},
         [](Env& e) {
             e.Load();
             e.Build();
             EXPECT_EQ(e.dialogs.messages, std::vector<std::string>{"done!"});
             e.dialogs.messages.clear();
             e.Build();
             return e.OnlyMessage();
         }},
        {"build_over_script_texts", kBuild, V::Refused, {"script string data size is 0x40C, not 0x400"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             // Twelve bytes beyond the empty size of 0x400, the size field that a Build of the
             // worked example leaves behind.
             spec.scriptTableSize = 0x40C;
             return e.MetaBuildShows(spec);
         }},
        {"build_size_field_below_0x400", kBuild, V::Refused, {"size field is 0x3FF, below 0x400"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             spec.scriptTableSize = 0x3FF;
             return e.MetaBuildShows(spec);
         }},
        {"build_length_counter_set", kBuild, V::Refused, {"the string length counter is 3"}, {}, {},
         [](Env& e) {
             e.Load();
             e.window->State().LengthIntoStrings = 3;
             e.Build();
             return e.OnlyMessage();
         }},
        {"build_a_long_name", kBuild, V::Refused,
         {"script 1 (NameAttr \"" + std::string(32, 'n') + "\")", "32 bytes", "at most 31"}, {}, {},
         [](Env& e) {
             // The name field has 0x20 = 32 bytes and needs a NUL at the end, so 32 letters are
             // one too many.
             return e.BuildShows("<scripts><script NameAttr=\"" + std::string(32, 'n') + "\"/></scripts>");
         }},
        {"build_too_many_records", kBuild, V::Refused, {"Input needs 7315 syntax records", "at most 7309"}, {},
         {},
         [](Env& e) {
             std::string input = "<s>";
             // Each empty element costs seven records: 1045 * 7 = 7315. One element fewer would
             // need 7308 and fit under the limit of 7309, which is the distance from
             // kIdentityStart to 0.
             for (int i = 0; i < 1045; ++i) input += "<x/>";
             return e.BuildShows(input + "</s>");
         }},
        {"build_without_the_companion_in_the_state", kBuild, V::Failed, {"without its two files"}, {}, {},
         [](Env& e) {
             e.Load();
             // The window sets both files on Load, so this half-empty state has to be made by
             // hand.
             e.window->State().ScnrXml.reset();
             e.Build();
             return e.OnlyMessage();
         }},
        {"build_without_its_input_field", kBuild, V::Failed, {"\"Input\""}, {}, {},
         [](Env& e) {
             e.Load();
             // Deleting a Qt child removes it from its parent, so the handler's lookup finds no
             // such control.
             delete e.window->Control<QPlainTextEdit>("Input");
             e.window->Control<QPushButton>("BtnBuild")->click();
             return e.OnlyMessage();
         }},

        // The parser and the model, on Input.
        {"build_input_not_well_formed", kBuild, V::Refused, {"Input is not well-formed: undefined entity"},
         {2, 4}, {}, [](Env& e) { return e.BuildShows("<r>\n<s>&e;</s></r>"); }},
        {"build_input_declares_an_entity", kBuild, V::Refused, {"Input declares the entity \"e\""}, {1, 25}, {},
         [](Env& e) { return e.BuildShows("<!DOCTYPE r [<!ENTITY e \"x\">]><r/>"); }},
        {"build_input_external_dtd", kBuild, V::Refused, {"Input relies on an external DTD"}, {1, 20}, {},
         [](Env& e) { return e.BuildShows("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"); }},
        // The 1001st <v> lies 1001 levels below the root; it starts after "<r>" and 1000 others.
        {"build_input_nested_too_deep", kBuild, V::Refused, {"Input nests its elements more than 1000 levels"},
         {1, 3004}, {}, [](Env& e) { return e.BuildShows(testsupport::NestedXml(1001)); }},
        {"convert_input_not_well_formed", kConvert, V::Refused, {"Input is not well-formed: mismatched tag"},
         {2, 3},
         {},
         [](Env& e) {
             e.Convert("<Scripts>\n</Script>");
             return e.OnlyMessage();
         }},
        {"convert_input_nested_too_deep", kConvert, V::Refused, {"Input nests its elements"}, {1, 3004}, {},
         [](Env& e) {
             e.Convert(testsupport::NestedXml(1001));
             return e.OnlyMessage();
         }},
        {"convert_input_declares_an_entity", kConvert, V::Refused, {"Input declares the entity \"e\""}, {1, 25},
         {},
         [](Env& e) {
             // Column 25 is the opening quote of the entity's value: 13 characters up to the
             // bracket, then 11 more through the blank after the name.
             e.Convert("<!DOCTYPE r [<!ENTITY e \"x\">]><r/>");
             return e.OnlyMessage();
         }},
        {"convert_without_its_list", kConvert, V::Failed, {"\"LB_go\""}, {}, {},
         [](Env& e) {
             delete e.window->Control<QTreeWidget>("LB_go");
             e.Convert(kConvertInput);
             return e.OnlyMessage();
         }},
        {"node_view_without_its_fields", kNodeView, V::Failed, {"\"FldSynExpIdent\""}, {}, {},
         [](Env& e) {
             e.Convert(kConvertInput);
             delete e.window->Control<QLineEdit>("FldSynExpIdent");
             auto* list = e.window->Control<QTreeWidget>("LB_go");
             // Selecting the entry is enough: the selection signal runs the node view, which fails
             // on the deleted field.
             list->setCurrentItem(list->topLevelItem(2));
             return e.OnlyMessage();
         }},

        // The parser on the companion XML.
        {"companion_not_well_formed", kBuild, V::Refused,
         {"the companion XML \"map.scnr.xml\" is not well-formed: undefined entity"}, {2, 25}, {},
         [](Env& e) {
             // Column 25 is the ampersand: two blanks, 12 characters of the first tag and 10 of
             // the second come before it.
             return e.XmlBuildShows("<scenario>\n  <Dependency><Location>&e;</Location></Dependency>\n</scenario>");
         }},
        {"companion_declares_an_entity", kBuild, V::Refused,
         {"the companion XML \"map.scnr.xml\" declares the entity \"e\""}, {1, 32}, {},
         [](Env& e) { return e.XmlBuildShows("<!DOCTYPE scenario [<!ENTITY e \"x\">]>\n<scenario/>"); }},
        {"companion_external_dtd", kBuild, V::Refused,
         {"the companion XML \"map.scnr.xml\" relies on an external DTD"}, {1, 27}, {},
         [](Env& e) { return e.XmlBuildShows("<!DOCTYPE scenario SYSTEM \"s.dtd\">\n<scenario/>"); }},
        {"companion_unknown_encoding", kBuild, V::Refused,
         {"the companion XML \"map.scnr.xml\" is in an encoding"}, {1, 31}, {},
         [](Env& e) {
             return e.XmlBuildShows("<?xml version=\"1.0\" encoding=\"x-unknown\"?>\n<scenario/>");
         }},

        // The companion's update.
        {"companion_location_without_text", kBuild, V::Refused,
         {"\"map.scnr.xml\" cannot be updated", "its Location at line 2, column 15 has no text"}, {}, {},
         [](Env& e) { return e.XmlBuildShows("<s>\n  <Dependency><Location/></Dependency>\n</s>"); }},
        {"companion_translation_without_text", kBuild, V::Refused,
         {"\"map.scnr.xml\"", "its Translation at line 2, column 1 has no text"}, {}, {},
         [](Env& e) {
             return e.XmlBuildShows(
                 "<s><Reflexive><Location>0x10</Location>\n<Translation>  </Translation></Reflexive></s>");
         }},
        {"companion_interrupted_location", kBuild, V::Refused,
         {"\"map.scnr.xml\"", "its Location at line 2, column 1 has text on both sides of a comment"}, {}, {},
         [](Env& e) {
             // The comment splits the number into "0x24" and "00"; neither half may be taken for
             // the whole, so the update is refused.
             return e.XmlBuildShows("<s><Dependency>\n<Location>0x24<!-- c -->00</Location></Dependency></s>");
         }},
        {"companion_interrupted_chunk_count", kBuild, V::Refused,
         {"\"map.scnr.xml\"", "its ChunkCount at line 2, column 3 has text on both sides"}, {}, {},
         [](Env& e) {
             // 0x4a0 is kScriptsPointer, so this entry describes the script list, whose count a
             // Build changes. Its ChunkCount is split by a processing instruction.
             return e.XmlBuildShows(
                 "<s><Reflexive><Location>0x4a0</Location><Translation>0</Translation>\n"
                 "  <ChunkCount>1<?p x?>2</ChunkCount></Reflexive></s>");
         }},
        // The worked example inserts 92 + 12 bytes.
        {"companion_move_out_of_range", kBuild, V::Refused,
         {"\"map.scnr.xml\"", "its Location at line 1, column 16 holds \"4294967290\"", "moved by 104"}, {}, {},
         [](Env& e) {
             // 4294967290 + 104 = 4294967394, beyond the largest unsigned 32-bit number,
             // 4294967295.
             return e.XmlBuildShows("<s><Dependency><Location>4294967290</Location></Dependency></s>");
         }},

        // The rewrite of the meta file.
        {"rewrite_file_too_short", kBuild, V::Refused,
         {"the meta file \"map.scnr.meta\" is 0x100 bytes long", "0x4A4 bytes"}, {}, {},
         [](Env& e) { return e.ChangedBuildShows([](std::string& b) { b.resize(0x100); }); }},
        {"rewrite_field_changed_since_loaded", kBuild, V::Refused,
         {"the meta file \"map.scnr.meta\" has changed since it was loaded", "field at 0x488 holds 0x40C"}, {},
         {}, [](Env& e) { return e.ChangedBuildShows([](std::string& b) { Put32(b, 0x488, 0x40C); }); }},
        {"rewrite_anchor_count_now_0", kBuild, V::Refused,
         {"\"map.scnr.meta\" has changed since it was loaded", "count at 0x30 is now 0"}, {}, {},
         [](Env& e) { return e.ChangedBuildShows([](std::string& b) { Put32(b, 0x30, 0); }); }},
        {"rewrite_texts_in_the_main_block", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "script string data starts at 0x500"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             // 0x500 lies inside the main block, which ends at 0x5B0; inserting texts there would
             // push its later fields away from their fixed offsets.
             spec.scriptTable = 0x500;
             return e.MetaBuildShows(spec);
         }},
        {"rewrite_head_in_the_main_block", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "syntax data at 0x581", "from 0x5AF"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             // The part of the head that is written starts 0x2E bytes in: 0x581 + 0x2E = 0x5AF,
             // the last byte of the main block.
             spec.syntaxData = 0x581;
             return e.MetaBuildShows(spec);
         }},
        {"rewrite_records_reach_the_texts", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "would reach 0x2001, past the script string data at 0x2000"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             // Head and ten records take 0x38 + 10 * 20 = 0x100 bytes: 0x1F01 + 0x100 = 0x2001,
             // one byte into the texts.
             spec.syntaxData = 0x1F01;
             return e.MetaBuildShows(spec);
         }},
        {"rewrite_syntax_area_too_small", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "the syntax data area is 0xFF bytes"}, {}, {},
         [](Env& e) {
             MetaSpec spec;
             // One byte less than the 0x100 that the head and the ten records need.
             spec.syntaxDataSize = 0xFF;
             return e.MetaBuildShows(spec);
         }},
        {"rewrite_insertion_past_the_end", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "the script string data ends at 0x2400, past the end of the file at 0x500"}, {}, {},
         [](Env& e) { return e.ChangedBuildShows([](std::string& b) { b.resize(0x500); }); }},
        {"rewrite_size_other_than_0x400", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "script string data size is 0x500"}, {}, {},
         [](Env& e) {
             return e.RewriteChecks([](scenario::ScenarioState& s) { s.ScriptTableSize = 0x500; }, 0x3000);
         }},
        {"rewrite_past_32_bit_offsets", kBuild, V::Refused,
         {"\"map.scnr.meta\"", "(0x68 bytes from 0x7FFFFFC0) would reach 0x80000028"}, {}, {},
         [](Env& e) {
             // 0x7FFFFBC0 + 0x400 = 0x7FFFFFC0 is where the insertion starts; 0x68 more bytes pass
             // 0x7FFFFFFF. The file length is large enough for the insertion point to lie inside
             // the file, so this is the limit that refuses.
             return e.RewriteChecks([](scenario::ScenarioState& s) { s.ScriptTable = 0x7FFFFBC0; }, 0x80000000);
         }},

        // Files that cannot be read.
        {"build_meta_file_gone", kBuild, V::Failed, {"cannot open \"{meta}\""}, {}, {},
         [](Env& e) {
             e.Load();
             fs::remove(e.files.meta);
             e.Build();
             return e.OnlyMessage();
         }},
        {"build_companion_gone", kBuild, V::Failed, {"cannot open \"{xml}\""}, {}, {},
         [](Env& e) {
             fs::remove(e.files.xml);
             return e.BuildShows();
         }},
        {"build_companion_a_folder", kBuild, V::Failed, {"cannot read \"{xml}\""}, {}, {},
         [](Env& e) {
             fs::remove(e.files.xml);
             // A folder of that name can be opened on Linux but not read, which is why this row
             // expects "cannot read" where the row before expects "cannot open".
             fs::create_directory(e.files.xml);
             return e.BuildShows();
         }},

        {"rewrite_meta_shrinks_while_read", kBuild, V::Refused,
         {"the meta file \"map.scnr.meta\" changed while it was read", "ended at 0x1000"}, {}, {},
         [](Env& e) {
             ShrinkingMeta seam(e.files.meta, true);
             return e.BuildWith(seam);
         }},
        {"replace_meta_shrinks_before_its_end_is_copied", kBuild, V::Failed, {"\"{meta}\""}, {}, {},
         [](Env& e) {
             ShrinkingMeta seam(e.files.meta, false);
             return e.BuildWith(seam);
         }},

        // Replacing the two files.
        {"replace_meta_read_only", kBuild, V::Refused, {"the file \"{meta}\""}, {}, {},
         [](Env& e) {
             fs::permissions(e.files.meta, fs::perms::owner_read | fs::perms::group_read);
             return e.BuildShows();
         }},
        {"replace_companion_read_only", kBuild, V::Refused, {"the file \"{xml}\""}, {}, {},
         [](Env& e) {
             fs::permissions(e.files.xml, fs::perms::owner_read);
             return e.BuildShows();
         }},
        {"replace_read_only_in_memory", kBuild, V::Refused, {"the file \"{meta}\" is read-only"}, {}, {},
         [](Env& e) {
             platform::MemoryFileSystem memory = e.Memory();
             memory.files[e.files.meta].mode = 0444;
             return e.BuildWith(memory);
         }},
        {"replace_not_a_regular_file", kBuild, V::Refused, {"the path \"{dir}/folder\" is not a regular file"},
         {}, {},
         [](Env& e) {
             fs::create_directory(e.folder / "folder");
             // Goes to ReplaceFiles directly, since Build replaces its two scenario files and is
             // not given this path.
             return e.Composed([&] { testsupport::ReplaceFiles({{e.folder / "folder", "x"}}); });
         }},
        {"replace_the_same_file_twice", kBuild, V::Refused, {"the file \"{meta}\" was named twice"}, {}, {},
         [](Env& e) {
             return e.Composed([&] { testsupport::ReplaceFiles({{e.files.meta, "a"}, {e.files.meta, "b"}}); });
         }},
        // The first temporary file may be either file's: Build writes them from two threads.
        {"replace_folder_refusing_a_temporary_file", kBuild, V::Refused,
         {"cannot be replaced safely: cannot create a temporary file in the folder \"{dir}\""}, {}, {},
         [](Env& e) {
             platform::FaultyFileSystem seam(platform::RealFileSystem());
             // Faults are counted from 1: the first request for a temporary file fails, whichever
             // thread makes it.
             seam.failCreateTemporary = 1;
             return e.BuildWith(seam);
         }},
        {"replace_folder_refusing_a_temporary_file_in_memory", kBuild, V::Refused,
         {"cannot be replaced safely: cannot create a temporary file in the folder \"{dir}\""}, {}, {},
         [](Env& e) {
             platform::MemoryFileSystem memory = e.Memory();
             memory.foldersRefusingTemporaries.insert(e.folder);
             return e.BuildWith(memory);
         }},
        {"replace_symbolic_link_loop_in_memory", kBuild, V::Failed, {"\"{meta}\""}, {}, {},
         [](Env& e) {
             platform::MemoryFileSystem memory = e.Memory();
             memory.files.erase(e.files.meta);
             // A link that leads to itself: following it cannot end at a file. The regular entry
             // is erased first so that the path is just the link.
             memory.symlinks[e.files.meta] = e.files.meta;
             return e.BuildWith(memory);
         }},
        {"replace_meta_write_fails", kBuild, V::Failed, {"cannot write to \"{dir}/.map.scnr.meta.tmp-"}, {}, {},
         [](Env& e) {
             FailingFile seam(".map.scnr.meta.tmp-", false);
             return e.BuildWith(seam);
         }},
        {"replace_companion_write_fails", kBuild, V::Failed, {"cannot write to \"{dir}/.map.scnr.xml.tmp-"}, {}, {},
         [](Env& e) {
             FailingFile seam(".map.scnr.xml.tmp-", false);
             return e.BuildWith(seam);
         }},
        {"replace_meta_flush_fails", kBuild, V::Failed, {"cannot flush to disk \"{dir}/.map.scnr.meta.tmp-"}, {}, {},
         [](Env& e) {
             FailingFile seam(".map.scnr.meta.tmp-", true);
             return e.BuildWith(seam);
         }},
        {"replace_first_rename_fails", kBuild, V::Failed, {"cannot rename \"{dir}/.map.scnr.meta.tmp-", "to \"{meta}\""},
         {}, {},
         [](Env& e) {
             platform::FaultyFileSystem seam(platform::RealFileSystem());
             // The first rename puts the new meta file in place, so the failure comes before
             // either file has been replaced.
             seam.failRename = 1;
             return e.BuildWith(seam);
         }},
        {"replace_second_rename_fails_and_is_undone", kBuild, V::Failed, {"to \"{xml}\""}, {}, {},
         [](Env& e) {
             platform::FaultyFileSystem seam(platform::RealFileSystem());
             // By now the meta file is the new one, and the closing sentence "Both files are
             // unchanged." holds just because the first rename is undone.
             seam.failRename = 2;
             return e.BuildWith(seam);
         }},
        // The outer seam fails the second rename; the inner one, which does not see that call,
        // fails its second: the rename that puts the meta file's original back. (Passed as a
        // FaultyFileSystem, `inner` would be copied rather than wrapped.)
        {"replace_second_rename_fails_and_the_restore_too", kBuild, V::Failed,
         {"to \"{xml}\"", "putting the originals back failed as well", "to \"{meta}\""}, {},
         "Not every file could be put back: the original of \"{meta}\" is kept as \"{dir}/.map.scnr.meta.orig-",
         [](Env& e) {
             platform::FaultyFileSystem inner(platform::RealFileSystem());
             inner.failRename = 2;
             platform::FaultyFileSystem seam(static_cast<platform::FileSystemSeam&>(inner));
             seam.failRename = 2;
             return e.BuildWith(seam);
         }},
        {"replace_folder_flush_fails_and_is_undone", kBuild, V::Failed, {"cannot flush the folder \"{dir}\""}, {},
         {},
         [](Env& e) {
             platform::FaultyFileSystem seam(platform::RealFileSystem());
             // The folder flush comes after both renames, so two replaced files have to be put
             // back.
             seam.failFlushFolder = 1;
             return e.BuildWith(seam);
         }},
        {"replace_folder_flush_fails_and_the_restore_too", kBuild, V::Failed,
         {"cannot flush the folder \"{dir}\"", "putting the originals back failed as well"}, {},
         "Not every file could be put back: the original of \"{meta}\" is kept as \"",
         [](Env& e) {
             platform::FaultyFileSystem inner(platform::RealFileSystem());
             inner.failRename = 3;  // after the two renames, the first that puts an original back
             platform::FaultyFileSystem seam(static_cast<platform::FileSystemSeam&>(inner));
             seam.failFlushFolder = 1;
             return e.BuildWith(seam);
         }},

        // Start-up's catch-all, with an error the window raises.
        {"start_up_catch_all", &kStartUpAction, V::Failed, {"the window has no control \"Missing\""}, {}, {},
         [](Env& e) { return StartUpShows([&] { e.window->Control<QLineEdit>("Missing"); }); }},
        // A state the code never reaches, a slip in the property tables, in the same voice.
        {"start_up_catch_all_internal_error", &kStartUpAction, V::Failed,
         {"internal error: the design property number", "does not apply to \"label\""}, {}, {},
         [](Env&) {
             QLabel label;
             label.setObjectName("label");
             // The design table is paired with a widget kind it does not fit; the object name set
             // above is what the message has to quote.
             const app::PropEntry caption[] = {{app::Prop::Caption, std::string_view("x")}};
             return StartUpShows([&] { app::ApplyProperties(label, caption); });
         }},
    };
    return rows;
}

std::vector<const Row*> RowPointers() {
    std::vector<const Row*> pointers;
    for (const Row& row : Rows()) pointers.push_back(&row);
    return pointers;
}

// Combines the window fixture with a parameter. AppTest is already a gtest Test, so
// WithParamInterface is added rather than TestWithParam, which would bring in a second Test base.
class MessageForm : public apptest::AppTest, public ::testing::WithParamInterface<const Row*> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // After the base set-up, since Env fetches the window, and the base set-up releases the
        // one there is.
        env = std::make_unique<Env>(dialogs);
    }
    void TearDown() override {
        // Goes first, while the window that Env points to still exists.
        env.reset();
        AppTest::TearDown();
    }
    std::unique_ptr<Env> env;
};

// Produces one row's message and checks it as a whole: the row's placeholders are expanded,
// because the scratch paths are known just now, and the problems found are listed together with
// the message.
TEST_P(MessageForm, ReadsInTheOneVoice) {
    const Row& row = *GetParam();
    // Set before the row runs, because Composed reads it for the name and the kept sentence.
    env->action = row.action;
    const std::string message = row.shown(*env);
    ASSERT_FALSE(message.empty());
    // Puts the text into the test report, so the messages can be read there even when the test
    // passes.
    RecordProperty("message", message);
    const std::string kept = row.kept.empty() ? std::string(row.action->kept) : row.kept;
    // A row with its own kept sentence gives just its beginning, hence the flag; otherwise the
    // action's sentence must match to the end.
    Form form{row.action->name, row.verdict, env->Expand(kept), !row.kept.empty(), {}, row.at};
    for (const std::string& name : row.names) form.names.push_back(env->Expand(name));
    const std::vector<std::string> problems = FormProblems(form, message);
    EXPECT_TRUE(problems.empty()) << message << Listed(problems);
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageForm, ::testing::ValuesIn(RowPointers()),
                         [](const ::testing::TestParamInfo<const Row*>& info) {
                             return std::string(info.param->name);
                         });

TEST(MessageFormCheck, EveryRowHasItsOwnName) {
    std::map<std::string, int> seen;
    for (const Row& row : Rows()) EXPECT_EQ(++seen[row.name], 1) << row.name;
}

// The check itself: each of these departs from the form in one way, which it must find.
TEST(MessageFormCheck, FindsEachDeparture) {
    const std::string kept(app::kBuildAction.kept);
    const Form build{"Build", Verdict::Refused, kept, false, {"\"map.scnr.meta\""}, {}};
    Form xml = build;
    xml.names = {"Input"};
    xml.at = {1, 9};
    struct Case {
        const char* what;
        Form form;
        std::string message;
        std::string found;  // a part of the problem it must report
    };
    const Case cases[] = {
        {"the old uneven message", xml,
         "Build refused: Input is not well-formed XML: The XML text is not well-formed XML: mismatched tag "
         "(line 1, column 9).. Build changed nothing.",
         "has no sentence"},
        {"a phrase twice", xml,
         "Build refused: Input is not well-formed XML: the text is not well-formed XML: mismatched tag (line 1, "
         "column 9). " + kept,
         "twice"},
        {"two periods", xml, "Build refused: Input is not well-formed: mismatched tag (line 1, column 9).. " + kept,
         "period of its own"},
        {"a capital", build, "Build refused: The meta file \"map.scnr.meta\" is short. " + kept, "capital"},
        {"a capital after a colon", Form{"Build", Verdict::Failed, kept, false, {}, {}},
         "Build failed: cannot open \"map.scnr.meta\": No such file or directory. " + kept, "after a colon"},
        {"no file named", build, "Build refused: the meta file is short. " + kept, "does not name"},
        {"failed for refused", build, "Build failed: the meta file \"map.scnr.meta\" is short. " + kept,
         "does not start"},
        {"another prefix", build, "Build refused (Input): the meta file \"map.scnr.meta\" is short. " + kept,
         "does not start"},
        {"no sentence on what was kept", build, "Build refused: the meta file \"map.scnr.meta\" is short.",
         "has no sentence"},
        {"the kept sentence twice", build,
         "Build refused: the meta file \"map.scnr.meta\" is short. " + kept + " " + kept, "sentences, not 2"},
        {"nothing said", build, "Build refused: . " + kept, "says nothing"},
        {"no position", xml, "Build refused: Input is not well-formed: mismatched tag. " + kept, "(line 1, column 9)"},
        {"a sentence inside", build,
         "Build refused: the meta file \"map.scnr.meta\" is short. Load it again. " + kept, "sentences, not 2"},
        {"a double blank", build, "Build refused: the meta file  \"map.scnr.meta\" is short. " + kept,
         "double blank"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> problems = FormProblems(c.form, c.message);
        // One matching problem is enough: a message may depart in several ways, and just the one
        // it was written for is asked about.
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                [&](const std::string& p) { return p.find(c.found) != std::string::npos; }))
            << c.what << ": " << c.message << Listed(problems);
    }
    // And the issue's own example passes.
    Form example = build;
    example.names = {"\"map.scnr.xml\""};
    example.at = {3, 14};
    const std::string good =
        "Build refused: the companion XML \"map.scnr.xml\" is not well-formed: undefined entity (line 3, column "
        "14). Both files are unchanged.";
    EXPECT_TRUE(FormProblems(example, good).empty()) << Listed(FormProblems(example, good));
}

// ---- what the message box shows, exactly, per action ----

class MessageBox : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        env = std::make_unique<Env>(dialogs);
    }
    void TearDown() override {
        env.reset();
        AppTest::TearDown();
    }
    std::unique_ptr<Env> env;
};

TEST_F(MessageBox, LoadShowsTheRefusalAndKeepsTheScenario) {
    env->Load();
    ASSERT_TRUE(dialogs.messages.empty());
    // A copy, since State() refers to the live state that the refused load could change.
    const scenario::ScenarioState before = env->window->State();
    // The rest of the file is valid, so the zero count at 0x30 is the sole cause of the refusal.
    WriteFile(env->Bad(), Patched({}, [](std::string& b) { Put32(b, 0x30, 0); }));
    env->Load(env->Bad());
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Load refused: the file \"" + env->Bad().string() +
                                       "\" is not a scenario meta file: the count of its anchor reflexive at "
                                       "0x30 is 0, below 1. The window's scenario is unchanged."});
    EXPECT_TRUE(env->window->State() == before);
}

// "</scripts>" on line 3 does not close <script>; the parser places it at its name, after "</".
TEST_F(MessageBox, BuildShowsAMalformedInputAndKeepsBothFiles) {
    env->Load();
    const std::string meta = ReadFile(env->files.meta);
    const std::string xml = ReadFile(env->files.xml);
    env->Build("<scripts>\n<script NameAttr=\"x\">\n</scripts>");
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Build refused: Input is not well-formed: mismatched tag (line 3, column 3). "
                                       "Both files are unchanged."});
    EXPECT_EQ(ReadFile(env->files.meta), meta);
    EXPECT_EQ(ReadFile(env->files.xml), xml);
}

// The example: "&e;" at line 3, after "<Dependency>" and one blank.
TEST_F(MessageBox, BuildShowsAMalformedCompanion) {
    WriteFile(env->files.xml,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scenario>\n <Dependency>&e;</Dependency>\n</scenario>\n");
    // Silent in spite of the broken companion: one message is expected in the end, and it is
    // Build's.
    env->Load();
    env->Build();
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Build refused: the companion XML \"map.scnr.xml\" is not well-formed: "
                                       "undefined entity (line 3, column 14). Both files are unchanged."});
}

// "</Scripts>" starts at column 18; its name at 20.
TEST_F(MessageBox, ConvertShowsAMalformedInputAndKeepsTheNodeCache) {
    // Fills the cache first, so that an unchanged state is more than an empty one.
    env->Convert(kConvertInput);
    ASSERT_TRUE(dialogs.messages.empty());
    const scenario::ScenarioState before = env->window->State();
    env->Convert("<Scripts><Script></Scripts>");
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Convert refused: Input is not well-formed: mismatched tag (line 1, column "
                                       "20). The node cache is unchanged."});
    EXPECT_TRUE(env->window->State() == before);
}

TEST_F(MessageBox, NodeViewShowsAMissingFieldAndKeepsTheOthers) {
    env->Convert(kConvertInput);
    delete env->window->Control<QLineEdit>("FldSynExpIdent");
    auto* list = env->window->Control<QTreeWidget>("LB_go");
    list->setCurrentItem(list->topLevelItem(2));
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Node view failed: the window has no control \"FldSynExpIdent\". The node "
                                       "fields are unchanged."});
    // Still empty, as before the selection: the missing field stopped the view before this one was
    // filled.
    EXPECT_EQ(env->window->Control<QLineEdit>("FldSynEngIdent")->text(), QString());
}

}  // namespace
