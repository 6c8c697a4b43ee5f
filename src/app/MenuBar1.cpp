// The menu bar: the File and Edit menus built from their table, and the Edit commands.
#include "app/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/QtText.h"

namespace app {
namespace {

// Deletes the selection of a line edit or of the plain-text editor.
void DeleteSelection(QLineEdit& field) {
    // Without a selection, del() would remove the character after the cursor, so it is called only
    // when there is one.
    if (field.hasSelectedText()) field.del();
}

void DeleteSelection(QPlainTextEdit& field) {
    // textCursor() returns a copy: the removal changes the document, and setting the copy back
    // moves the visible cursor along.
    QTextCursor cursor = field.textCursor();
    cursor.removeSelectedText();
    field.setTextCursor(cursor);
}

// The Edit items on a text field, as the platform's standard actions do them.
template <class Field>
void Edit(Field& field, EditCommand command) {
    // A read-only field still allows Copy and Select All; commands that would change its text are
    // skipped.
    const bool writable = !field.isReadOnly();
    switch (command) {
        case EditCommand::Undo: if (writable) field.undo(); break;
        case EditCommand::Cut: if (writable) field.cut(); break;
        case EditCommand::Copy: field.copy(); break;
        case EditCommand::Paste: if (writable) field.paste(); break;
        case EditCommand::Clear: if (writable) DeleteSelection(field); break;
        case EditCommand::SelectAll: field.selectAll(); break;
        case EditCommand::None: break;
    }
}

}  // namespace

QPointer<MenuBar1> MenuBar1::implicitInstance_;

MenuBar1* MenuBar1::Instance() {
    if (!implicitInstance_) {
        // Stored only once fully built, so a failed build leaves the accessor empty.
        auto bar = std::unique_ptr<MenuBar1>(new MenuBar1);
        implicitInstance_ = bar.release();
    }
    return implicitInstance_;
}

MenuBar1* MenuBar1::Existing() { return implicitInstance_; }

void MenuBar1::Release() {
    // If the window has already destroyed the bar, the QPointer reads null and the delete does
    // nothing.
    delete implicitInstance_.data();
    implicitInstance_.clear();
}

MenuBar1::MenuBar1() {
    Untitled0();
    Untitled1();
}

void MenuBar1::Untitled0() { BuildMenu("FileMenu"); }
void MenuBar1::Untitled1() { BuildMenu("EditMenu"); }

// Scans the whole table for one menu and skips the rows of others. For "FileMenu" the first row
// makes the menu, and the three rows whose parent is "FileMenu" become Load, a separator and Quit.
void MenuBar1::BuildMenu(std::string_view menuName) {
    QMenu* menu = nullptr;  // made from the menu's entry, which the table lists before its items
    for (const MenuEntry& entry : kMenuEntries) {
        if (entry.kind == EntryKind::Menu) {
            if (entry.name != menuName) continue;
            menu = new QMenu(ToQString(entry.text), this);
            menu->setObjectName(ToQString(entry.name));
            menu->menuAction()->setObjectName(ToQString(entry.name));
            addMenu(menu);
            continue;
        }
        if (entry.parent != menuName) continue;

        // The bar owns the action at first, so an exception below destroys it along with the
        // half-built bar.
        auto* action = new QAction(this);
        action->setObjectName(ToQString(entry.name));
        if (entry.kind == EntryKind::Separator) {
            action->setSeparator(true);
        } else {
            action->setText(ToQString(entry.text));
            // An empty shortcut, as Delete has, gives an empty key sequence and so no shortcut.
            action->setShortcut(QKeySequence(ToQString(entry.shortcut), QKeySequence::PortableText));
        }
        if (entry.kind == EntryKind::Quit) {
            // The role lets macOS move the item into the application menu.
            action->setMenuRole(QAction::QuitRole);
            connect(action, &QAction::triggered, qApp, &QCoreApplication::quit);
        }
        if (entry.command != EditCommand::None) {
            // The command is captured by value, while the focus widget is looked up at each
            // trigger, so the item acts on whichever field has the focus then.
            const EditCommand command = entry.command;
            connect(action, &QAction::triggered, action,
                    [command] { ApplyEditCommand(QApplication::focusWidget(), command); });
        }
        if (!menu) {
            throw std::logic_error("the menu \"" + std::string(menuName) +
                                   "\" is not on the menu bar");
        }
        action->setParent(menu);
        menu->addAction(action);
    }
}

// With no focus widget the target is null; both casts then give null and the result is false.
bool ApplyEditCommand(QWidget* target, EditCommand command) {
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        Edit(*line, command);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        Edit(*plain, command);
        return true;
    }
    return false;
}

}  // namespace app
