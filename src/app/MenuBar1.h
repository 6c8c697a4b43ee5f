#pragma once
// The tool's one menu bar: File and Edit, built once by the accessor and shared by the
// application object and the main window. The window owns it once installed; the accessor
// keeps a non-owning reference that empties itself when the bar goes.
#include <QMenuBar>
#include <QPointer>
#include <array>
#include <string_view>

class QWidget;

namespace app {

enum class EntryKind { Menu, Item, Separator, Quit };
enum class EditCommand { None, Undo, Cut, Copy, Paste, Clear, SelectAll };

struct MenuEntry {
    std::string_view parent;  // "" for a menu on the bar
    std::string_view name;
    EntryKind kind;
    std::string_view text;
    std::string_view shortcut;  // Qt's portable text; Ctrl is shown as Cmd on macOS
    EditCommand command = EditCommand::None;
};

inline constexpr std::array<MenuEntry, 13> kMenuEntries{{
    {"", "FileMenu", EntryKind::Menu, "&File", ""},
    {"FileMenu", "FileLoadscnr", EntryKind::Item, "&Load scnr", "Ctrl+L"},
    {"FileMenu", "UntitledSeparator", EntryKind::Separator, "-", ""},
    {"FileMenu", "FileQuit", EntryKind::Quit, "&Quit", "Ctrl+Q"},
    {"", "EditMenu", EntryKind::Menu, "&Edit", ""},
    {"EditMenu", "EditUndo", EntryKind::Item, "&Undo", "Ctrl+Z", EditCommand::Undo},
    {"EditMenu", "UntitledMenu1", EntryKind::Separator, "-", ""},
    {"EditMenu", "EditCut", EntryKind::Item, "Cu&t", "Ctrl+X", EditCommand::Cut},
    {"EditMenu", "EditCopy", EntryKind::Item, "&Copy", "Ctrl+C", EditCommand::Copy},
    {"EditMenu", "EditPaste", EntryKind::Item, "&Paste", "Ctrl+V", EditCommand::Paste},
    {"EditMenu", "EditClear", EntryKind::Item, "&Delete", "", EditCommand::Clear},
    {"EditMenu", "UntitledMenu0", EntryKind::Separator, "-", ""},
    {"EditMenu", "EditSelectAll", EntryKind::Item, "Select &All", "Ctrl+A", EditCommand::SelectAll},
}};

class MenuBar1 final : public QMenuBar {
    Q_OBJECT

public:
    // The single-instance accessor: builds the bar on first use, then returns the same one.
    static MenuBar1* Instance();
    // The bar if it exists, without building one.
    static MenuBar1* Existing();
    // Shut-down: destroys the bar if nothing else has (the window owns it once installed).
    static void Release();

private:
    MenuBar1();
    void Untitled0();  // File
    void Untitled1();  // Edit
    void BuildMenu(std::string_view menuName);

    static QPointer<MenuBar1> implicitInstance_;
};

// What an Edit item does to a text field, as the platform's standard actions do; false when the
// widget is not a text field, which leaves it alone.
bool ApplyEditCommand(QWidget* target, EditCommand command);

}  // namespace app
