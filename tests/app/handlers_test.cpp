// The window's handlers through the stand-in dialogs: Load (and cancel), Build end to end,
// Input taken as typed or pasted, failures shown with the window and its text intact, Convert
// filling the list, the node view.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/NodeView.h"
#include "app/Window1Layout.h"
#include "AppTesting.h"
#include "support/MetaFileBuilder.h"
#include "support/WorkedExample.h"

namespace {

using apptest::AppTest;
using testsupport::Hex;
using testsupport::ReadFile;
using testsupport::kWorkedInput;
using testsupport::kWorkedRecords;

// Puts a fresh window and a default scenario on disk before each test, but loads nothing: a test
// that needs a loaded state calls Load(), which queues the path as the dialog's answer and
// triggers the menu entry. Tests then set Input, run a handler and compare messages, list rows,
// state and file bytes.
class WindowHandlers : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        window = app::Window1::Instance();
        files = testsupport::WriteScenario(dir.Path(), testsupport::MetaSpec{},
                                           testsupport::BuildCompanionXml(
                                               testsupport::DefaultCompanionEntries()));
    }
    QPlainTextEdit* Input() const { return window->Control<QPlainTextEdit>("Input"); }
    QTreeWidget* List() const { return window->Control<QTreeWidget>("LB_go"); }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            rows.push_back(List()->topLevelItem(i)->text(0).toStdString());
        }
        return rows;
    }
    std::array<std::string, 8> Fields() const {
        std::array<std::string, 8> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = window->Control<QLineEdit>(app::kNodeDetailFields[i])->text().toStdString();
        }
        return texts;
    }
    void Load() {
        dialogs.answers.push_back(files.meta);
        window->FileLoadscnr()->trigger();
    }
    // Changing the current item changes the selection, which runs the node view through the list's
    // signal; no handler is called by hand.
    void SelectRow(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }

    testsupport::TempDir dir;
    testsupport::ScenarioFiles files;
    // Not owned: AppTest's TearDown releases the window, so a test that restarts the run must
    // fetch this pointer again.
    app::Window1* window = nullptr;
};

TEST_F(WindowHandlers, CancelledLoadChangesNothing) {
    dialogs.answers.push_back(std::nullopt);
    EXPECT_FALSE(window->FileLoadscnr_Action());
    EXPECT_EQ(dialogs.filters, std::vector<std::string>{"scnr (*.scnr.meta)"});
    EXPECT_TRUE(window->State() == scenario::ScenarioState{});
    EXPECT_TRUE(dialogs.messages.empty());
    // Asking again registers the file type no further.
    dialogs.answers.push_back(std::nullopt);
    window->FileLoadscnr_Action();
    EXPECT_EQ(platform::RegisteredFileTypes().size(), 1u);
}

// Takes the whole path from menu entry to bytes on disk. The file grows from 0x3000 to 0x3068: 12
// bytes of text plus one 92-byte script header make 104, or 0x68.
TEST_F(WindowHandlers, LoadThenBuildWritesTheWorkedExample) {
    const std::string xmlBefore = ReadFile(files.xml);
    Load();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    ASSERT_TRUE(window->State().ScnrMeta.has_value());
    EXPECT_EQ(window->State().ScnrMeta->Path(), files.meta);

    Input()->setPlainText(kWorkedInput);
    window->Control<QPushButton>("BtnBuild")->click();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"done!"});

    const std::string meta = ReadFile(files.meta);
    ASSERT_EQ(meta.size(), 0x3068u);
    // 0x40C in little-endian order: the 0x400 trailer plus the 12 bytes of "begin" and "sleep"
    // with their NULs.
    EXPECT_EQ(meta.substr(0x488, 4), Hex("0C 04 00 00"));
    // One script, and a pointer of 0x0040240C: the header lies at file offset 0x240C, which is the
    // text start 0x2000 plus the size 0x40C, and 0x400000 is the difference between pointers and
    // offsets in this file.
    EXPECT_EQ(meta.substr(0x49C, 8), Hex("01 00 00 00 0C 24 40 00"));
    // The head fields from kHeadLastSlot on, with the syntax data at 0x600: last slot 9, 5 real
    // nodes, last identity 0xE37C, which is -7309 + 9 = -7300 in 16 bits, then four zero bytes.
    EXPECT_EQ(meta.substr(0x62E, 10), Hex("09 00 05 00 7C E3 00 00 00 00"));
    std::string records;
    for (const char* record : kWorkedRecords) records += Hex(record);
    EXPECT_EQ(meta.substr(0x638, records.size()), records);
    EXPECT_EQ(meta.substr(0x2000, 12), Hex("62 65 67 69 6E 00 73 6C 65 65 70 00"));
    EXPECT_EQ(meta.substr(0x240C, 1), "x");
    // Type 1, return type 4, begin slot 7 and begin identity 0xE37A, again the slot added to
    // -7309: -7302.
    EXPECT_EQ(meta.substr(0x240C + 0x20, 8), Hex("01 00 04 00 07 00 7A E3"));
    EXPECT_NE(ReadFile(files.xml), xmlBefore);
    EXPECT_EQ(Input()->toPlainText().toStdString(), kWorkedInput);
}

// The worked example with its Command entered into Input in the ways a user would; Build stores
// the name's bytes after "begin", Convert puts them into the call node and its name node. XML
// reads a line break or tab inside an attribute value as a space.
TEST_F(WindowHandlers, InputIsTakenAsTypedOrPasted) {
    const auto paste = [](QPlainTextEdit& field, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        field.paste();
    };
    struct Case {
        const char* what;
        std::function<void(QPlainTextEdit&)> enter;
        const char* name;       // the bytes stored
        const char* sizeField;  // at 0x488: the texts' length plus 0x400
    };
    // Each size field is 0x400 plus 6 for "begin" and its NUL, plus the name and its NUL. With the
    // no-break space, two bytes in UTF-8, the name has 7 bytes: 6 + 7 + 1 = 14, hence 0E 04 00 00.
    const Case cases[] = {
        {"no-break space typed",
         [](QPlainTextEdit& f) { QTest::keyClicks(&f, QString::fromUtf8("sle\u00A0ep")); },
         "73 6C 65 C2 A0 65 70", "0E 04 00 00"},
        {"line separator typed (Shift+Return)",
         [](QPlainTextEdit& f) {
             QTest::keyClicks(&f, "sle");
             // Shift+Return enters U+2028, three bytes in UTF-8, which the XML reader keeps as
             // text, unlike the break of a plain Return.
             QTest::keyClick(&f, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClicks(&f, "ep");
         },
         "73 6C 65 E2 80 A8 65 70", "0F 04 00 00"},
        {"line break typed (Return)",
         [](QPlainTextEdit& f) {
             QTest::keyClicks(&f, "sle");
             QTest::keyClick(&f, Qt::Key_Return);
             QTest::keyClicks(&f, "ep");
         },
         "73 6C 65 20 65 70", "0D 04 00 00"},
        {"no-break space, line separator and tab pasted",
         [&](QPlainTextEdit& f) { paste(f, QString::fromUtf8("sle\u00A0\u2028\tep")); },
         "73 6C 65 C2 A0 E2 80 A8 20 65 70", "12 04 00 00"},
        {"CR LF pasted: one break",
         [&](QPlainTextEdit& f) { paste(f, "sle\r\nep"); }, "73 6C 65 20 65 70", "0D 04 00 00"},
        {"paragraph separator inserted: a break",
         [](QPlainTextEdit& f) { f.insertPlainText(QString::fromUtf8("sle\u2029ep")); },
         "73 6C 65 20 65 70", "0D 04 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new run, because a second successful Build in the same run is refused.
        // The qualified calls skip this fixture's own SetUp, so the window and the files, which
        // the previous Build rewrote, are renewed here.
        AppTest::TearDown();
        AppTest::SetUp();
        window = app::Window1::Instance();
        files = testsupport::WriteScenario(
            dir.Path(), testsupport::MetaSpec{},
            testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries()));
        dialogs.messages.clear();
        Load();

        QPlainTextEdit& field = *Input();
        field.setFocus();
        field.setPlainText(
            "<scripts><script NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">"
            "<ScriptCommand Command=\"");
        // setPlainText leaves the cursor at the start; without this move the name would be entered
        // before the XML instead of inside the open Command attribute.
        field.moveCursor(QTextCursor::End);
        c.enter(field);
        field.moveCursor(QTextCursor::End);
        field.insertPlainText(
            "\" EngineId=\"2\" ValueType=\"0\"><ScriptValue ValueType=\"7\" ExpType=\"9\" "
            "Value=\"30\"/></ScriptCommand></script></scripts>");
        window->Control<QPushButton>("BtnBuild")->click();
        ASSERT_EQ(dialogs.messages, std::vector<std::string>{"done!"});

        const std::string name = Hex(c.name);
        const std::string texts = Hex("62 65 67 69 6E 00") + name + '\0';
        const std::string meta = ReadFile(files.meta);
        EXPECT_EQ(meta.substr(0x2000, texts.size()), texts);
        EXPECT_EQ(meta.substr(0x488, 4), Hex(c.sizeField));

        window->BtnTry_Action();
        std::vector<std::string> commands;
        for (const scenario::Syntax& node : window->State().SyntaxCache) {
            if (!node.Command.empty()) commands.push_back(node.Command);
        }
        // The call node and its name node, then the script's two begin nodes.
        EXPECT_EQ(commands, (std::vector<std::string>{name, name, "begin", "begin"}));
    }
}

// A refused Build must show one message and leave window, state, Input and the meta file as they
// were. The snapshots are taken after the optional Load, so the load itself does not count as a
// change.
TEST_F(WindowHandlers, FailedBuildShowsItsMessageAndKeepsWindowAndText) {
    struct Case {
        const char* what;
        bool load;
        const char* input;
    };
    for (const Case c : {Case{"no scenario loaded", false, kWorkedInput},
                         Case{"malformed Input", true, "<scripts><script>"}}) {
        SCOPED_TRACE(c.what);
        AppTest::TearDown();
        AppTest::SetUp();
        window = app::Window1::Instance();
        dialogs.messages.clear();
        if (c.load) Load();
        const std::string meta = ReadFile(files.meta);
        const scenario::ScenarioState before = window->State();
        Input()->setPlainText(c.input);
        window->BtnBuild_Action();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0], "done!");
        EXPECT_FALSE(dialogs.messages[0].empty());
        EXPECT_EQ(app::Window1::Existing(), window);
        EXPECT_EQ(Input()->toPlainText().toStdString(), c.input);
        EXPECT_TRUE(window->State() == before);
        EXPECT_EQ(ReadFile(files.meta), meta);
    }
}

TEST_F(WindowHandlers, FailedLoadShowsItsMessageAndKeepsWindowAndText) {
    const std::filesystem::path bad = dir.Path() / "short.scnr.meta";
    // Sixteen bytes end before the first field the loader checks, at 0x30, so the file is refused
    // by its length whatever its content.
    testsupport::WriteFile(bad, std::string(16, '\x01'));
    Input()->setPlainText("typed by the user");
    dialogs.answers.push_back(bad);
    window->FileLoadscnr()->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("short.scnr.meta"), std::string::npos) << dialogs.messages[0];
    EXPECT_EQ(app::Window1::Existing(), window);
    EXPECT_EQ(Input()->toPlainText(), QString("typed by the user"));
    EXPECT_TRUE(window->State() == scenario::ScenarioState{});
}

constexpr const char* kConvertInput =
    "<Scripts><Script TypeAttr=\"1\">"
    "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
    "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
    "</ScriptCommand></Script></Scripts>";

TEST_F(WindowHandlers, ConvertFillsTheListInOrder) {
    Input()->setPlainText(kConvertInput);
    window->BtnTry_Action();
    EXPECT_TRUE(dialogs.messages.empty());
    // The script's two begin nodes are listed first although they are numbered last: with
    // numbering from -7000 the call, name and value nodes take -7000 to -6998 and the begin nodes
    // -6997 and -6996.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-6997", "-6996", "-7000", "-6999", "-6998"}));
    EXPECT_EQ(window->State().SyntaxCache.size(), 5u);

    // A second click lists the same rows again, not twice as many.
    window->Control<QLineEdit>("FldStarting")->setText("40000");
    window->BtnTry_Action();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"40003", "40004", "40000", "40001", "40002"}));
    // The list is refilled but the cache is appended to: 5 + 5 nodes.
    EXPECT_EQ(window->State().SyntaxCache.size(), 10u);
}

TEST_F(WindowHandlers, ConvertFillsTheListWithItsSignalsBlocked) {
    Input()->setPlainText(kConvertInput);
    window->BtnTry_Action();
    // A selected row is what makes the refill critical: removing it would otherwise emit the
    // selection signal and run the node view in the middle of Convert.
    SelectRow(4);
    ASSERT_EQ(Fields()[0], "-6998");
    int changes = 0;
    QObject::connect(List(), &QTreeWidget::itemSelectionChanged, [&changes] { ++changes; });
    window->BtnTry_Action();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowHandlers, RefusedConvertLeavesTheListEmpty) {
    // With the root element around them, 1002 nested elements pass the limit of 1000 levels, so
    // this input is well-formed but refused for its depth.
    std::string deep;
    for (int i = 0; i < 1002; ++i) deep += "<v>";
    for (int i = 0; i < 1002; ++i) deep += "</v>";
    for (const std::string& input : {std::string("<Scripts><Script>"), "<r>" + deep + "</r>"}) {
        Input()->setPlainText(kConvertInput);
        window->BtnTry_Action();
        ASSERT_EQ(Rows().size(), 5u);
        const scenario::ScenarioState before = window->State();
        dialogs.messages.clear();

        Input()->setPlainText(QString::fromStdString(input));
        window->BtnTry_Action();
        EXPECT_EQ(List()->topLevelItemCount(), 0) << input.substr(0, 20);
        EXPECT_EQ(dialogs.messages.size(), 1u);
        // The list is emptied, yet the cache and index keep the nodes of the last good Convert.
        EXPECT_TRUE(window->State() == before);
        EXPECT_EQ(Input()->toPlainText().toStdString(), input);
    }
}

TEST_F(WindowHandlers, NodeViewShowsTheSelectedNode) {
    Input()->setPlainText(kConvertInput);
    window->BtnTry_Action();
    SelectRow(2);  // -7000, the call node
    // Engine identity 2 comes from EngineId, 8 is kExpTypeCall, and the last field points to
    // -6999, the name node that follows.
    EXPECT_EQ(Fields(), (std::array<std::string, 8>{"-7000", "2", "0", "8", "-1", "useless", "0", "-6999"}));
    SelectRow(4);  // -6998, the value node with the defaults
    // Engine identity -1 and kid pointer 0 are the defaults in Syntax; 7 is kValueTypeInt16 and 9
    // is kExpTypeValue.
    EXPECT_EQ(Fields(), (std::array<std::string, 8>{"-6998", "-1", "7", "9", "-1", "useless", "30", "0"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowHandlers, NodeViewForAMissingNodeShowsTheMessageOnce) {
    Input()->setPlainText(kConvertInput);
    window->BtnTry_Action();
    SelectRow(2);
    const std::array<std::string, 8> shown = Fields();
    window->Event_Open();  // an empty node index: no row resolves
    SelectRow(3);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{std::string(app::kNodeMissingMessage)});
    EXPECT_EQ(Fields(), shown);
}

TEST_F(WindowHandlers, NodeViewWithoutSelectionDoesNothing) {
    window->LB_go_Change();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Fields(), (std::array<std::string, 8>{}));
}

}  // namespace
