// The main window: its controls made from the table, its handlers, and the actions they run.
#include "app/Window1.h"

#include <QAction>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/Dialogs.h"
#include "app/MenuBar1.h"
#include "app/NodeView.h"
#include "app/Properties.h"
#include "app/QtText.h"
#include "app/Window1Layout.h"
#include "compiler/Build.h"
#include "compiler/Convert.h"
#include "platform/Errors.h"
#include "platform/FolderItem.h"
#include "scenario/FileTypes1.h"
#include "scenario/Loader.h"

namespace app {
namespace {

// The parent owns the new widget. EditField is the one class that yields two widget types, chosen
// by multiLine; IsOfClass has to make the same choice.
QWidget* NewControl(const ControlRow& row, QWidget* parent) {
    switch (row.cls) {
        case ControlClass::EditField:
            if (row.multiLine) return new QPlainTextEdit(parent);
            return new QLineEdit(parent);
        case ControlClass::BevelButton: return new QPushButton(parent);
        case ControlClass::Listbox: return new QTreeWidget(parent);
        case ControlClass::StaticText: {
            auto* label = new QLabel(parent);
            // By default a QLabel guesses whether its text is rich text. Plain text keeps a
            // caption with markup characters literal.
            label->setTextFormat(Qt::PlainText);
            return label;
        }
    }
    throw std::logic_error("unknown control class");
}

// A qobject_cast yields null for a widget of another type, so the result is true only for the type
// NewControl makes for this row.
bool IsOfClass(const QWidget* control, const ControlRow& row) {
    switch (row.cls) {
        case ControlClass::EditField:
            return row.multiLine ? qobject_cast<const QPlainTextEdit*>(control) != nullptr
                                  : qobject_cast<const QLineEdit*>(control) != nullptr;
        case ControlClass::BevelButton: return qobject_cast<const QPushButton*>(control) != nullptr;
        case ControlClass::Listbox: return qobject_cast<const QTreeWidget*>(control) != nullptr;
        case ControlClass::StaticText: return qobject_cast<const QLabel*>(control) != nullptr;
    }
    return false;
}

// How far a label may grow rightwards: up to the first control beside it on its line, or the
// window's edge, and no more than this.
constexpr int32_t kCaptionReach = 12;

// The width is taken from the record so that caption fitting follows the table, now 450. The entry
// must hold an int32_t, or std::get throws.
int32_t WindowWidth() {
    for (const PropEntry& entry : kWindowRecord) {
        if (entry.prop == Prop::Width) return std::get<int32_t>(entry.value);
    }
    throw std::logic_error("the window record has no width");
}

// StaticText7 ends at 234 + 79 = 313 and FldSynScrTable starts at 325 on its line, so the room is
// 12. StaticText1 ends at 308 + 142 = 450, the window's width, so it gets 0.
int32_t CaptionRoom(const ControlRow& label) {
    const int32_t right = label.left + label.width;
    int32_t limit = WindowWidth();
    for (const ControlRow& other : kControls) {
        // Two controls share a line when their vertical ranges overlap; ranges that merely touch
        // do not count. The label itself drops out because its left edge lies before its right
        // edge.
        const bool sameLine =
            other.top < label.top + label.height && label.top < other.top + other.height;
        if (sameLine && other.left >= right) limit = std::min(limit, other.left);
    }
    // The lower bound of 0 keeps a label that already passes the limit from being made narrower
    // than its row says.
    return std::clamp(limit - right, 0, kCaptionReach);
}

// Captions whole: a label whose caption, in the font it is drawn in, is wider than the label
// takes the room beside it. No control moves.
void FitCaption(QLabel& label, const ControlRow& row) {
    // The metrics come from the label's current font and text, so both must be set before this
    // call. The larger of advance and right bound is used because a slanted last glyph can reach
    // past its advance.
    const QFontMetricsF metrics(label.font());
    const QString caption = label.text();
    const qreal needed =
        std::max(metrics.horizontalAdvance(caption), metrics.boundingRect(caption).right());
    if (needed > label.contentsRect().width()) {
        label.resize(row.width + CaptionRoom(row), row.height);
    }
}

using Handler = void (Window1::*)();

Handler HandlerFor(WindowMethod method) {
    switch (method) {
        case WindowMethod::BtnTryAction: return &Window1::BtnTry_Action;
        case WindowMethod::LBgoChange: return &Window1::LB_go_Change;
        case WindowMethod::BtnBuildAction: return &Window1::BtnBuild_Action;
    }
    throw std::logic_error("unknown window method");
}

}  // namespace

// A QPointer turns null when its object is destroyed, so Instance and Existing never return a
// dangling window, even if something other than Release deleted it.
QPointer<Window1> Window1::implicitInstance_;

Window1* Window1::Instance() {
    if (!implicitInstance_) {
        // Kept only once complete, so a failed creation leaves no half-made window behind.
        auto window = std::unique_ptr<Window1>(new Window1);
        implicitInstance_ = window.release();
    }
    return implicitInstance_;
}

Window1* Window1::Existing() { return implicitInstance_; }

void Window1::Release() {
    // Deleting null does nothing, so this may be called twice or when no window was ever made.
    delete implicitInstance_.data();
    implicitInstance_.clear();
}

Window1::Window1() {
    // The framework raises these while the window is being made; here they run in this order.
    Layout();
    // The order matters: the controls are children of the content area, and the menu handlers look
    // up entries on the menu bar, and Layout sets up both.
    CreateControls();
    AddMenuHandlers(this);
}

// The state's objects go with the window object; nothing else holds them.
Window1::~Window1() = default;

// QMainWindow takes ownership of both the menu bar and the central widget, so deleting the window
// deletes them too.
void Window1::Layout() {
    setMenuBar(MenuBar1::Instance());
    content_ = new ContentArea(this);
    content_->setObjectName(QStringLiteral("content"));
    setCentralWidget(content_);
    ApplyProperties(*this, kWindowRecord);
}

void Window1::CreateControls() { CreateControls0(); }

// Each row goes through making, naming, checking, property setting and connecting before the next
// begins. Handlers are connected after the row's properties are applied, so setting those values
// cannot trigger them.
void Window1::CreateControls0() {
    for (const ControlRow& row : kControls) {
        QWidget* made = NewControl(row, content_);
        made->setObjectName(ToQString(row.name));
        // The lookup by name proves that later Control calls will find this widget. Had an earlier
        // row used the same name, that earlier control would come back, and a differing class
        // would stop the start-up here.
        QWidget* control = FindControl(row.name);
        if (!IsOfClass(control, row)) {
            throw std::logic_error("the control \"" + std::string(row.name) + "\" is not of its class");
        }
        ApplyProperties(*control, RecordFor(row));
        // Fitting comes after the record because the caption, font and size it measures are
        // entries of that record.
        if (auto* label = qobject_cast<QLabel*>(control)) FitCaption(*label, row);

        for (const EventBinding& binding : kEventBindings) {
            if (binding.control != row.name) continue;
            const Handler method = HandlerFor(binding.method);
            // The method pointer is captured by value because the loop variable is gone when the
            // signal fires. Passing this as the context object ends the connection with the
            // window.
            const auto call = [this, method] { (this->*method)(); };
            if (binding.event == ControlEvent::Action) {
                connect(Control<QAbstractButton>(row.name), &QAbstractButton::clicked, this, call);
            } else {
                connect(Control<QTreeWidget>(row.name), &QTreeWidget::itemSelectionChanged, this, call);
            }
        }
    }
}

// The window is the context object, so the connection ends when the window is destroyed. The
// lambda drops the handler's bool result, for which the signal has no use.
void Window1::AddMenuHandlers(QWidget* w) {
    auto* window = qobject_cast<Window1*>(w);
    if (!window) throw std::logic_error("the menu handlers belong to the main window");
    connect(MenuItem("FileLoadscnr"), &QAction::triggered, window,
            [window] { window->FileLoadscnr_Action(); });
}

void Window1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!opened_) {
        // A show event comes each time the window is shown again. The flag is set before the call,
        // so the open step runs once per window object.
        opened_ = true;
        Event_Open();
    }
}

// Starts the window with an empty SyntaxByIdent. Hiding and showing the window later does not
// empty it again.
void Window1::Event_Open() { state_.SyntaxByIdent = {}; }

// Only direct children of the content area are searched, so the inner widgets Qt builds inside
// edits and lists cannot match. Before Layout has made the content area, the result is the same
// error as for an unknown name.
QWidget* Window1::FindControl(std::string_view name) const {
    QWidget* control =
        content_ ? content_->findChild<QWidget*>(ToQString(name), Qt::FindDirectChildrenOnly) : nullptr;
    if (!control) {
        throw platform::MissingObjectError("the window has no control \"" + std::string(name) + "\"");
    }
    return control;
}

QAction* Window1::MenuItem(std::string_view name) const {
    // menuWidget returns null when no bar is set, whereas menuBar would create an empty one and
    // hide the mistake. The search below it is recursive, so entries inside menus are found as
    // well.
    QWidget* bar = menuWidget();
    if (!bar) throw platform::MissingObjectError("the window has no menu bar");
    auto* item = bar->findChild<QAction*>(ToQString(name));
    if (!item) {
        throw platform::MissingObjectError("the menu bar has no entry \"" + std::string(name) + "\"");
    }
    return item;
}

QAction* Window1::EditMenu() const { return MenuItem("EditMenu"); }
QAction* Window1::EditSelectAll() const { return MenuItem("EditSelectAll"); }
QAction* Window1::UntitledMenu0() const { return MenuItem("UntitledMenu0"); }
QAction* Window1::EditClear() const { return MenuItem("EditClear"); }
QAction* Window1::EditPaste() const { return MenuItem("EditPaste"); }
QAction* Window1::EditCopy() const { return MenuItem("EditCopy"); }
// The text is a view that need not end in a null character, so its length is passed as the
// precision.
QAction* Window1::EditCut() const { return MenuItem("EditCut"); }
QAction* Window1::UntitledMenu1() const { return MenuItem("UntitledMenu1"); }
QAction* Window1::EditUndo() const { return MenuItem("EditUndo"); }
QAction* Window1::FileMenu() const { return MenuItem("FileMenu"); }
QAction* Window1::FileQuit() const { return MenuItem("FileQuit"); }
QAction* Window1::UntitledSeparator() const { return MenuItem("UntitledSeparator"); }
QAction* Window1::FileLoadscnr() const { return MenuItem("FileLoadscnr"); }

void Window1::ShowMessage(std::string_view text) noexcept {
    try {
        CurrentDialogs().ShowMessage(this, text);
    } catch (...) {
        // Showing failed too; the message still reaches the user's terminal.
        std::fprintf(stderr, "scnr-builder: %.*s\n", static_cast<int>(text.size()), text.data());
    }
}

// The handler runs at once, on the caller's stack, and no exception passes on into Qt's event
// loop. The kept sentence is shown whatever went wrong, so a handler must leave what that sentence
// names untouched whenever it throws.
template <class F>
void Window1::Guarded(const Action& action, F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowMessage(platform::ActionMessage(action.name, e, action.kept));
    } catch (...) {
        ShowMessage(platform::ActionMessage(action.name, std::runtime_error("an unknown error stopped it"),
                                            action.kept));
    }
}

// Choosing no file ends the lambda early: no message appears and the state stays as it was. The
// return value is false in every case, so it says nothing about whether a scenario was loaded.
bool Window1::FileLoadscnr_Action() {
    Guarded(kLoadAction, [this] {
        platform::FileType* type = scenario::FileTypes1::Scnr();
        if (!type) throw platform::MissingObjectError("the file type \"scnr\" is not registered");
        const std::optional<std::filesystem::path> chosen =
            CurrentDialogs().GetOpenFile(this, OpenFilterFor(type->ToText()));
        if (!chosen) return;
        scenario::LoadScenario(state_, platform::FolderItem(*chosen));
    });
    return false;
}

// Input as typed or pasted: each block's own text, blocks joined by "\n". toPlainText() is made
// for display: it turns no-break spaces into spaces and line separators into line breaks.
std::string Window1::InputText() const {
    const QTextDocument* document = Control<QPlainTextEdit>("Input")->document();
    QString text;
    text.reserve(document->characterCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The separator goes before every block except the first. Blocks "a", "" and "b" give
        // "a\n\nb", an empty document gives an empty string, and a final line break is kept
        // because it opens an empty last block.
        if (block != document->begin()) text += u'\n';
        text += block.text();
    }
    return text.toStdString();
}

void Window1::BtnBuild_Action() {
    // Build returns its success text and reports failure by throwing, so one message appears
    // either way: this one, or the one Guarded makes.
    Guarded(kBuildAction, [this] { ShowMessage(compiler::Build(state_, InputText())); });
}

void Window1::BtnTry_Action() {
    Guarded(kConvertAction, [this] {
        auto* list = Control<QTreeWidget>("LB_go");
        // The node view must not run while the list is emptied and refilled.
        const QSignalBlocker blocker(list);
        // Clearing comes before the conversion, so a conversion that throws leaves the list empty
        // and not showing rows from an earlier input.
        list->clear();
        const std::vector<std::string> rows = compiler::Convert(
            state_, InputText(), Control<QLineEdit>("FldStarting")->text().toStdString());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Inserting at index i keeps the rows in the order Convert returned them. The list
            // takes ownership of the item.
            list->insertTopLevelItem(static_cast<int>(i),
                                     new QTreeWidgetItem(QStringList{ToQString(rows[i])}));
        }
    });
}

void Window1::LB_go_Change() {
    Guarded(kNodeViewAction, [this] {
        const QList<QTreeWidgetItem*> selected = Control<QTreeWidget>("LB_go")->selectedItems();
        // A change that leaves nothing selected is no error, and the fields keep the last node's
        // values.
        if (selected.isEmpty()) return;
        const NodeViewResult view = LookupNode(state_, selected.front()->text(0).toStdString());
        // The lookup is complete before any field is written, so a node that cannot be shown
        // leaves the earlier values whole.
        if (!view.fields) {
            ShowMessage(view.message);
            return;
        }
        // Names and values are paired by index alone: value 0 goes to FldSynExpIdent and value 7
        // to FldSynKidIdent. A change of order in either list must be made in both.
        for (std::size_t i = 0; i < kNodeDetailFields.size(); ++i) {
            Control<QLineEdit>(kNodeDetailFields[i])->setText(ToQString((*view.fields)[i]));
        }
    });
}

}  // namespace app
