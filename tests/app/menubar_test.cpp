// The shared menu bar: its entries, texts and shortcuts, one object for application and window,
// and the Edit items acting on the focused text field.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <string>

#include "app/Startup.h"
#include "AppTesting.h"

namespace {

using apptest::AppTest;

// One expected menu entry. The arrays below hold them in menu order, and ExpectMenu compares by
// position, so a moved entry fails as surely as a missing one.
struct ExpectedEntry {
    const char* name;
    const char* text;      // nullptr: a separator
    // Empty where the entry has no shortcut: an empty string gives an empty QKeySequence, which
    // equals that of an action without one.
    const char* shortcut;
};

const ExpectedEntry kFile[] = {
    {"FileLoadscnr", "&Load scnr", "Ctrl+L"},
    {"UntitledSeparator", nullptr, ""},
    {"FileQuit", "&Quit", "Ctrl+Q"},
};
const ExpectedEntry kEdit[] = {
    {"EditUndo", "&Undo", "Ctrl+Z"},  {"UntitledMenu1", nullptr, ""},
    {"EditCut", "Cu&t", "Ctrl+X"},    {"EditCopy", "&Copy", "Ctrl+C"},
    {"EditPaste", "&Paste", "Ctrl+V"}, {"EditClear", "&Delete", ""},
    {"UntitledMenu0", nullptr, ""},   {"EditSelectAll", "Select &All", "Ctrl+A"},
};

// N is deduced from the expected array, so the entry count is checked along with the entries. A
// failed ASSERT leaves this helper alone and not the calling test, and it needs the void return
// type.
template <std::size_t N>
void ExpectMenu(QAction* menuAction, const char* name, const char* text, const ExpectedEntry (&want)[N]) {
    SCOPED_TRACE(name);
    EXPECT_EQ(menuAction->objectName(), QString(name));
    EXPECT_EQ(menuAction->text(), QString(text));
    ASSERT_NE(menuAction->menu(), nullptr);
    const QList<QAction*> entries = menuAction->menu()->actions();
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(N));
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(entries[i]->objectName(), QString(want[i].name));
        EXPECT_EQ(entries[i]->isSeparator(), want[i].text == nullptr);
        if (want[i].text) {
            EXPECT_EQ(entries[i]->text(), QString(want[i].text));
        }
        EXPECT_EQ(entries[i]->shortcut(), QKeySequence(QString(want[i].shortcut)));
    }
}

TEST_F(AppTest, MenuBarHoldsExactlyTheTableEntries) {
    app::MenuBar1* bar = app::MenuBar1::Instance();
    const QList<QAction*> menus = bar->actions();
    ASSERT_EQ(menus.size(), 2);
    ExpectMenu(menus[0], "FileMenu", "&File", kFile);
    ExpectMenu(menus[1], "EditMenu", "&Edit", kEdit);
    // Entry 2 is Quit; its role lets Qt move it to the application menu on macOS.
    EXPECT_EQ(menus[0]->menu()->actions()[2]->menuRole(), QAction::QuitRole);
}

// Runs the start-up steps in order, checking after each that the same bar object is in use: first
// created with the application, then installed in the window.
TEST_F(AppTest, OneMenuBarForApplicationAndWindow) {
    app::LifeCycle steps;
    steps.NewAppInstance();
    app::MenuBar1* bar = app::MenuBar1::Existing();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(app::MenuBar1::Instance(), bar);
    EXPECT_EQ(app::App::Instance()->MenuBar(), bar);
    steps.MakeDefaultView();
    app::Window1* window = app::Window1::Existing();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->menuWidget(), bar);
    EXPECT_EQ(app::MenuBar1::Instance(), bar);
    EXPECT_EQ(bar->actions().size(), 2);  // built once, not again for the window

    // The window owns the bar: releasing the window empties both non-owning references.
    app::Window1::Release();
    EXPECT_EQ(app::MenuBar1::Existing(), nullptr);
    EXPECT_EQ(app::App::Instance()->MenuBar(), nullptr);
}

TEST_F(AppTest, WindowMenuAccessorsFindTheEntries) {
    app::Window1* window = app::Window1::Instance();
    EXPECT_EQ(window->FileQuit()->menuRole(), QAction::QuitRole);
    EXPECT_EQ(window->FileLoadscnr()->text(), QString("&Load scnr"));
    EXPECT_TRUE(window->UntitledMenu0()->isSeparator());
    EXPECT_EQ(window->EditMenu()->menu()->actions().last(), window->EditSelectAll());
    EXPECT_EQ(window->FileMenu()->menu()->actions().first(), window->FileLoadscnr());

    // Only "Load scnr" reaches the tool: it asks for a file, the other entries do not.
    for (QAction* entry : {window->EditUndo(), window->EditCopy(), window->EditSelectAll(),
                           window->EditClear(), window->UntitledSeparator()}) {
        entry->trigger();
    }
    EXPECT_TRUE(dialogs.filters.empty());
    dialogs.answers.push_back(std::nullopt);
    window->FileLoadscnr()->trigger();
    EXPECT_EQ(dialogs.filters, std::vector<std::string>{"scnr (*.scnr.meta)"});
}

// Walks both kinds of text field through one chain in which each step starts from the last one's
// result: the copied "hello" is what both pastes insert, giving "hellohello".
TEST_F(AppTest, EditCommandsActOnTextFields) {
    QLineEdit line;
    QPlainTextEdit plain;
    for (QWidget* field : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&plain)}) {
        const auto text = [&] {
            return field == &line ? line.text() : plain.toPlainText();
        };
        SCOPED_TRACE(field->metaObject()->className());
        if (field == &line) line.setText("hello"); else plain.setPlainText("hello");
        EXPECT_TRUE(app::ApplyEditCommand(field, app::EditCommand::SelectAll));
        app::ApplyEditCommand(field, app::EditCommand::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), QString("hello"));
        app::ApplyEditCommand(field, app::EditCommand::Clear);
        EXPECT_EQ(text(), QString(""));
        app::ApplyEditCommand(field, app::EditCommand::Paste);
        app::ApplyEditCommand(field, app::EditCommand::Paste);
        EXPECT_EQ(text(), QString("hellohello"));
        app::ApplyEditCommand(field, app::EditCommand::SelectAll);
        app::ApplyEditCommand(field, app::EditCommand::Cut);
        EXPECT_EQ(text(), QString(""));
        // Undo takes back the Cut alone; the two pastes before it stay.
        app::ApplyEditCommand(field, app::EditCommand::Undo);
        EXPECT_EQ(text(), QString("hellohello"));
    }
    QWidget notText;
    // A widget that is no text field, and null, are turned down by returning false.
    EXPECT_FALSE(app::ApplyEditCommand(&notText, app::EditCommand::SelectAll));
    EXPECT_FALSE(app::ApplyEditCommand(nullptr, app::EditCommand::Paste));
}

TEST_F(AppTest, EditItemsReachTheFocusedField) {
    app::Window1* window = app::Window1::Instance();
    auto* input = window->Control<QPlainTextEdit>("Input");
    input->setPlainText("<scripts/>");
    // Focus inside an inactive window does not count for QApplication::focusWidget, which the Edit
    // items act on, so the window is activated and the pending events are handled first.
    window->activateWindow();
    input->setFocus();
    QApplication::processEvents();
    // Stops here when the platform gave no focus, since the triggers below would then act on
    // nothing.
    ASSERT_EQ(QApplication::focusWidget(), input);
    window->EditSelectAll()->trigger();
    window->EditClear()->trigger();
    EXPECT_EQ(input->toPlainText(), QString(""));
    window->EditUndo()->trigger();
    // Undo brings the deleted text back, which also shows that Delete went through the field's
    // undo history rather than replacing its content.
    EXPECT_EQ(input->toPlainText(), QString("<scripts/>"));
}

}  // namespace
