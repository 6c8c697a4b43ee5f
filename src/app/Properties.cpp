// Applies property records: each property's setter found in one table, and the properties that
// have no effect under Qt listed once as such.
#include "app/Properties.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QString>
#include <QTreeWidget>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "app/QtText.h"

namespace app {
namespace {

// Turns a record of typed property entries into Qt calls on one widget. ApplyProperties builds an
// Applier, which casts the widget once to the kinds it may be; Apply then makes each entry current
// and calls the setter that a table indexed by Prop holds for it. A setter that meets a wrong
// value type or an unfit widget throws std::logic_error, which leaves the earlier entries applied.
// Order matters, because some setters read state that earlier entries left, and Finish must come
// last to size and show a window.
Qt::Alignment HorizontalAlignment(int32_t code) {
    switch (code) {
        case 1: return Qt::AlignHCenter;
        case 2: return Qt::AlignRight;
        default: return Qt::AlignLeft;
    }
}

Qt::ScrollBarPolicy Shown(bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; }

// Serves one widget for one record. Setters take no arguments: they read the current entry through
// entry_, so they must be reached through Apply, which sets it. A typed pointer is null when the
// widget is not of that kind, and the setters choose their branch by that.
class Applier {
public:
    explicit Applier(QWidget& target)
        : w_(target),
          window_(qobject_cast<QMainWindow*>(&target)),
          content_(window_ ? qobject_cast<ContentArea*>(window_->centralWidget()) : nullptr),
          line_(qobject_cast<QLineEdit*>(&target)),
          plain_(qobject_cast<QPlainTextEdit*>(&target)),
          label_(qobject_cast<QLabel*>(&target)),
          button_(qobject_cast<QAbstractButton*>(&target)),
          list_(qobject_cast<QTreeWidget*>(&target)) {
        // Checked before any entry runs, since a window's size properties act on the content area.
        if (window_ && !content_) throw std::logic_error("the window has no content area");
    }

    void Apply(const PropEntry& e);

    // adjustSize takes the window's size from its layout, which asks the content area for its
    // sizeHint, that is, its current size. The size entries must therefore have been applied by
    // now. Other widgets were changed directly by their setters and need no last step.
    void Finish() {
        if (!window_) return;
        window_->adjustSize();
        if (showWindow_) window_->show();
    }

    // The setters: one for each property that has an effect under Qt, found through the table
    // below. Each reads the entry's value as its property's type and refuses a widget it does
    // not fit.

    // Every control.
    void SetName() { w_.setObjectName(ToQString(Text())); }
    void SetToolTip() { w_.setToolTip(ToQString(Text())); }
    void SetEnabled() { w_.setEnabled(Bool()); }
    void SetVisible() {
        // Changing window flags hides a shown window again, so a window is shown once its whole
        // record has been applied.
        if (window_) showWindow_ = Bool(); else w_.setVisible(Bool());
    }
    void SetLeft() { w_.move(Int(), w_.y()); }
    void SetTop() { w_.move(w_.x(), Int()); }
    // Changes one dimension and keeps the other, so Width and Height may come in either order.
    void SetWidth() { ContentOrWidget().resize(Int(), ContentOrWidget().height()); }
    void SetHeight() { ContentOrWidget().resize(ContentOrWidget().width(), Int()); }

    // Text fields, labels and fonts.
    void SetTextFont() {
        QFont font = w_.font();
        if (Text() == "System") {
            // "System" stands for the platform's general font. Only its family is taken, so a size
            // or style set by earlier entries survives.
            font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        } else {
            font.setFamily(ToQString(Text()));
        }
        w_.setFont(font);
    }
    void SetTextSize() {
        // A size in pixels, the unit of the controls' geometry: the platform the window was
        // designed on took a point as a pixel, and the captions were fitted so.
        QFont font = w_.font();
        // Qt accepts only pixel sizes above zero; zero or less keeps the size the font already
        // has.
        if (Int() > 0) font.setPixelSize(Int());
        w_.setFont(font);
    }
    void SetBold() { SetFontStyle(&QFont::setBold); }
    void SetItalic() { SetFontStyle(&QFont::setItalic); }
    void SetUnderline() { SetFontStyle(&QFont::setUnderline); }
    void SetText() {
        if (line_) line_->setText(ToQString(Text()));
        else if (plain_) plain_->setPlainText(ToQString(Text()));
        else if (label_) label_->setText(ToQString(Text()));
        else Unsupported();
    }
    void SetBorder() {
        if (line_) line_->setFrame(Bool());
        else if (plain_) plain_->setFrameShape(Bool() ? QFrame::StyledPanel : QFrame::NoFrame);
        else Unsupported();
    }
    // For a label this switches word wrap. For a text field it only checks that the entry agrees
    // with the widget: true passes for a plain-text editor and false for a line edit, and the
    // opposite pairs throw.
    void SetMultiLine() {
        // A text field's kind is fixed when it is created: a plain-text editor or a line edit.
        if (label_) label_->setWordWrap(Bool());
        else if (!(plain_ && Bool()) && !(line_ && !Bool())) Unsupported();
    }
    void SetReadOnly() {
        if (line_) line_->setReadOnly(Bool());
        else if (plain_) plain_->setReadOnly(Bool());
        else Unsupported();
    }
    void SetPassword() {
        // A plain-text editor has no echo mode, so it accepts false, which asks for nothing, and
        // refuses true.
        if (line_) line_->setEchoMode(Bool() ? QLineEdit::Password : QLineEdit::Normal);
        else if (!plain_ || Bool()) Unsupported();
    }
    void SetAcceptTabs() {
        // The sense is inverted: accepting tabs means that Tab does not move the focus. A line
        // edit takes either value without effect.
        if (plain_) plain_->setTabChangesFocus(!Bool());
        else if (!line_) Unsupported();
    }
    void SetLimitText() {
        // Zero or less means no limit of its own, for which 32767, QLineEdit's default maximum, is
        // set. A plain-text editor accepts only 0.
        if (line_) line_->setMaxLength(Int() > 0 ? Int() : 32767);
        else if (!plain_ || Int() != 0) Unsupported();
    }
    void SetMask() {
        if (line_) line_->setInputMask(ToQString(Text()));
        else if (!plain_ || !Text().empty()) Unsupported();
    }
    void SetAlignment() {
        if (line_) line_->setAlignment(HorizontalAlignment(Int()) | Qt::AlignVCenter);
        else if (!plain_ || Int() != 0) Unsupported();
    }
    void SetTextAlign() {
        // Unsupported never returns, so label_ is not null on the next line.
        if (!label_) Unsupported();
        label_->setAlignment(HorizontalAlignment(Int()) | Qt::AlignVCenter);
    }
    void SetTextColor() {
        // Black text on white is the framework's default; the platform's palette stands for it,
        // so the window stays readable under a dark theme.
        if (ColorValue() != Color{0, 0, 0}) SetColor(label_ ? QPalette::WindowText : QPalette::Text);
    }
    void SetBackColor() {
        if (window_) {
            // A window's colour counts only if its background fill is already on, so HasBackColor
            // must precede BackColor in the record; in the other order the colour is dropped.
            if (w_.autoFillBackground()) SetColor(QPalette::Window);
        } else if (ColorValue() != Color{255, 255, 255}) {
            // White is left to the platform's palette, as black text is, so that the two keep
            // matching.
            SetColor(QPalette::Base);
        }
    }
    void SetHasBackColor() { w_.setAutoFillBackground(Bool()); }
    void SetUseFocusRing() { w_.setAttribute(Qt::WA_MacShowFocusRect, Bool()); }
    // In a plain-text editor the bar and line wrapping go together: with the bar shown, lines run
    // on unwrapped; without it, they wrap at the widget's width. A line edit accepts the entry and
    // ignores it.
    void SetScrollBarHorizontal() {
        if (plain_) {
            plain_->setHorizontalScrollBarPolicy(Shown(Bool()));
            plain_->setLineWrapMode(Bool() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        } else if (list_) {
            list_->setHorizontalScrollBarPolicy(Shown(Bool()));
        } else if (!line_) {
            Unsupported();
        }
    }
    void SetScrollBarVertical() {
        if (plain_) plain_->setVerticalScrollBarPolicy(Shown(Bool()));
        else if (list_) list_->setVerticalScrollBarPolicy(Shown(Bool()));
        else if (!line_) Unsupported();
    }

    // Buttons.
    void SetCaption() { Button().setText(ToQString(Text())); }
    // Only a checkable button can hold a checked state, so ButtonType must come before Value; a
    // value applied to a button not yet checkable is dropped.
    void SetValue() { if (Button().isCheckable()) Button().setChecked(Bool()); }
    // Type 0 is a plain push button; any other code makes the button keep a checked state.
    void SetButtonType() { Button().setCheckable(Int() != 0); }
    void SetAcceptFocus() { Button().setFocusPolicy(Bool() ? Qt::StrongFocus : Qt::NoFocus); }

    // List box.
    void SetColumnCount() { List().setColumnCount(Int()); }
    void SetHasHeading() { List().setHeaderHidden(!Bool()); }
    void SetHierarchical() {
        List().setRootIsDecorated(Bool());
        List().setItemsExpandable(Bool());
    }
    void SetEnableDrag() { List().setDragEnabled(Bool()); }
    void SetEnableDragReorder() {
        // When reordering is off, the mode falls back to what EnableDrag left, so that entry must
        // come first. With EnableDrag true and reordering false, the list gets DragOnly; with both
        // false, NoDragDrop.
        List().setDragDropMode(Bool() ? QAbstractItemView::InternalMove
                               : List().dragEnabled() ? QAbstractItemView::DragOnly
                                                      : QAbstractItemView::NoDragDrop);
    }
    void SetSelectionType() {
        List().setSelectionMode(Int() == 0 ? QAbstractItemView::SingleSelection
                                           : QAbstractItemView::ExtendedSelection);
    }
    void SetInitialValue() {
        // Splits at either line-break character and skips empty parts, so "a\r\nb" gives the two
        // rows "a" and "b", not a blank one between them. Blank rows can't be made this way, and
        // empty text adds none.
        const QStringList rows = ToQString(Text()).split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts);
        // Rows are appended to those already there, each with its text in the first column. The
        // list takes ownership of the items.
        for (const QString& row : rows) List().addTopLevelItem(new QTreeWidgetItem(QStringList{row}));
    }
    void SetColumnsResizable() {
        // When columns are not resizable by the user, they share the available width instead.
        List().header()->setSectionResizeMode(Bool() ? QHeaderView::Interactive : QHeaderView::Stretch);
    }
    void SetAutoHideScrollbars() {
        // Relaxes only bars that are set to show permanently; one switched off stays off. The
        // scroll bar entries must therefore come earlier, since they would overwrite the policy
        // set here. False changes nothing.
        if (!Bool()) return;
        if (List().verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            List().setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (List().horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            List().setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    // Window.
    void SetTitle() { Window().setWindowTitle(ToQString(Text())); }
    void SetFullScreen() {
        // Only the full-screen bit is changed, so other state such as maximised is kept.
        Window().setWindowState(Bool() ? Window().windowState() | Qt::WindowFullScreen
                                       : Window().windowState() & ~Qt::WindowFullScreen);
    }
    void SetMenuBarVisible() {
        // menuWidget() gives null when no bar is installed, and then nothing happens; menuBar()
        // would create an empty one instead.
        if (QWidget* bar = Window().menuWidget()) bar->setVisible(Bool());
    }
    void SetCloseButton() { SetButtonHint(Qt::WindowCloseButtonHint); }
    void SetMinimizeButton() { SetButtonHint(Qt::WindowMinimizeButtonHint); }
    void SetMaximizeButton() { SetButtonHint(Qt::WindowMaximizeButtonHint); }
    void SetResizeable() {
        // Freezes the content area at the size it has at this moment, so Width and Height must be
        // applied before a false Resizeable; a later resize would be held to the frozen size.
        if (!Bool()) Content().setFixedSize(Content().size());
        // With SetFixedSize the layout holds the window at its size hint, which follows the frozen
        // content area. The default constraint lets the user resize it.
        Window().layout()->setSizeConstraint(Bool() ? QLayout::SetDefaultConstraint
                                                    : QLayout::SetFixedSize);
        Window().setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !Bool());
    }
    // The limits apply to the content area, like Width and Height, so the menu bar's height is not
    // counted in them.
    void SetMinWidth() { Content().setMinimumWidth(Int()); }
    void SetMinHeight() { Content().setMinimumHeight(Int()); }
    void SetMaxWidth() { Content().setMaximumWidth(Int()); }
    void SetMaxHeight() { Content().setMaximumHeight(Int()); }

    // The setter of every property listed as having no effect under Qt.
    void NoEffect() {}

private:
    template <class T>
    const T& Value() const {
        // The stored type must match exactly: an int32_t is not taken as a bool. A FromRow marker
        // matches no type the setters ask for, so it throws as soon as one reads it.
        if (const T* v = std::get_if<T>(&entry_->value)) return *v;
        throw std::logic_error("the design property number " +
                               std::to_string(static_cast<int>(entry_->prop)) + " of \"" +
                               w_.objectName().toStdString() + "\" has a value of the wrong type");
    }
    bool Bool() const { return Value<bool>(); }
    int32_t Int() const { return Value<int32_t>(); }
    std::string_view Text() const { return Value<std::string_view>(); }
    Color ColorValue() const { return Value<Color>(); }

    // The message gives the property's position in the Prop enum, counted from 0 for Name, and the
    // widget's object name, which is more useful if the Name entry came early in the record.
    [[noreturn]] void Unsupported() const {
        throw std::logic_error("the design property number " +
                               std::to_string(static_cast<int>(entry_->prop)) +
                               " does not apply to \"" + w_.objectName().toStdString() + "\"");
    }
    // This and the similar accessors below turn a null cast into an exception, so setters that use
    // them need no check of their own.
    QMainWindow& Window() const { if (!window_) Unsupported(); return *window_; }
    ContentArea& Content() const { if (!content_) Unsupported(); return *content_; }
    // What Width and Height size: a window's content area, any other widget itself.
    QWidget& ContentOrWidget() const { return content_ ? static_cast<QWidget&>(*content_) : w_; }
    QAbstractButton& Button() const { if (!button_) Unsupported(); return *button_; }
    QTreeWidget& List() const { if (!list_) Unsupported(); return *list_; }

    void SetColor(QPalette::ColorRole role) {
        const Color c = ColorValue();
        // Works on a copy of the palette and replaces one role, which keeps colours set for other
        // roles.
        QPalette palette = w_.palette();
        palette.setColor(role, QColor(c.r, c.g, c.b));
        w_.setPalette(palette);
    }
    // The argument selects the QFont switch to call, so bold, italic and underline share one path
    // and each leaves the font's other attributes alone.
    void SetFontStyle(void (QFont::*set)(bool)) {
        QFont font = w_.font();
        (font.*set)(Bool());
        w_.setFont(font);
    }
    void SetButtonHint(Qt::WindowType hint) {
        // Window buttons take effect only once the window says which hints it customises.
        Window().setWindowFlags(Window().windowFlags() | Qt::CustomizeWindowHint |
                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        // Adds or removes just this button's bit, so the entries for the three buttons build on
        // each other's result in any order.
        Window().setWindowFlag(hint, Bool());
        // Where the platform offers a full-screen button, it follows the maximise button.
        if (hint == Qt::WindowMaximizeButtonHint) {
            Window().setWindowFlag(Qt::WindowFullscreenButtonHint, Bool());
        }
    }

    // The widget belongs to the caller; the pointers below are views of it, except content_, which
    // is the window's central widget.
    QWidget& w_;
    QMainWindow* window_;
    ContentArea* content_;
    QLineEdit* line_;
    QPlainTextEdit* plain_;
    QLabel* label_;
    QAbstractButton* button_;
    QTreeWidget* list_;
    // Points into the caller's record, and is null until the first Apply.
    const PropEntry* entry_ = nullptr;
    // Holds the last Visible value of a window until Finish. Without such an entry it stays false
    // and the window is not shown.
    bool showWindow_ = false;
};

using Setter = void (Applier::*)();

struct PropertySetter {
    Prop prop;
    Setter set;
};

// Codes the framework only passes on; Qt has nothing they would change, so their values are not
// even read.
constexpr std::array kNoEffectUnderQt{
    Prop::Index, Prop::TabPanelIndex, Prop::AutoDeactivate, Prop::LockLeft, Prop::LockTop,
    Prop::LockRight, Prop::LockBottom, Prop::InitialParent, Prop::DataSource, Prop::DataField,
    Prop::Styled, Prop::Format, Prop::CaptionAlign, Prop::CaptionPlacement, Prop::CaptionDelta,
    Prop::IconAlign, Prop::IconDX, Prop::IconDY, Prop::Bevel, Prop::HasMenu, Prop::MenuValue,
    Prop::ColumnWidths, Prop::HeadingIndex, Prop::GridLinesHorizontal, Prop::GridLinesVertical,
    Prop::DefaultRowHeight, Prop::ScrollWidth, Prop::ScrollOffset, Prop::RequiresSelection,
    Prop::Placement, Prop::Frame, Prop::Composite, Prop::LiveResize, Prop::MacProcId,
};

// Row order has no meaning here, since SetterTable files each row under its property's number. Two
// properties may share a setter, as HelpTag and BalloonHelp do.
constexpr auto kSetters = std::to_array<PropertySetter>({
    {Prop::Name, &Applier::SetName},
    {Prop::HelpTag, &Applier::SetToolTip},
    {Prop::BalloonHelp, &Applier::SetToolTip},
    {Prop::Enabled, &Applier::SetEnabled},
    {Prop::Visible, &Applier::SetVisible},
    {Prop::Left, &Applier::SetLeft},
    {Prop::Top, &Applier::SetTop},
    {Prop::Width, &Applier::SetWidth},
    {Prop::Height, &Applier::SetHeight},

    {Prop::TextFont, &Applier::SetTextFont},
    {Prop::TextSize, &Applier::SetTextSize},
    {Prop::Bold, &Applier::SetBold},
    {Prop::Italic, &Applier::SetItalic},
    {Prop::Underline, &Applier::SetUnderline},
    {Prop::Text, &Applier::SetText},
    {Prop::Border, &Applier::SetBorder},
    {Prop::MultiLine, &Applier::SetMultiLine},
    {Prop::ReadOnly, &Applier::SetReadOnly},
    {Prop::Password, &Applier::SetPassword},
    {Prop::AcceptTabs, &Applier::SetAcceptTabs},
    {Prop::LimitText, &Applier::SetLimitText},
    {Prop::Mask, &Applier::SetMask},
    {Prop::Alignment, &Applier::SetAlignment},
    {Prop::TextAlign, &Applier::SetTextAlign},
    {Prop::TextColor, &Applier::SetTextColor},
    {Prop::BackColor, &Applier::SetBackColor},
    {Prop::HasBackColor, &Applier::SetHasBackColor},
    {Prop::UseFocusRing, &Applier::SetUseFocusRing},
    {Prop::ScrollBarHorizontal, &Applier::SetScrollBarHorizontal},
    {Prop::ScrollBarVertical, &Applier::SetScrollBarVertical},

    {Prop::Caption, &Applier::SetCaption},
    {Prop::Value, &Applier::SetValue},
    {Prop::ButtonType, &Applier::SetButtonType},
    {Prop::AcceptFocus, &Applier::SetAcceptFocus},

    {Prop::ColumnCount, &Applier::SetColumnCount},
    {Prop::HasHeading, &Applier::SetHasHeading},
    {Prop::Hierarchical, &Applier::SetHierarchical},
    {Prop::EnableDrag, &Applier::SetEnableDrag},
    {Prop::EnableDragReorder, &Applier::SetEnableDragReorder},
    {Prop::SelectionType, &Applier::SetSelectionType},
    {Prop::InitialValue, &Applier::SetInitialValue},
    {Prop::ColumnsResizable, &Applier::SetColumnsResizable},
    {Prop::AutoHideScrollbars, &Applier::SetAutoHideScrollbars},

    {Prop::Title, &Applier::SetTitle},
    {Prop::FullScreen, &Applier::SetFullScreen},
    {Prop::MenuBarVisible, &Applier::SetMenuBarVisible},
    {Prop::CloseButton, &Applier::SetCloseButton},
    {Prop::MinimizeButton, &Applier::SetMinimizeButton},
    {Prop::MaximizeButton, &Applier::SetMaximizeButton},
    {Prop::Resizeable, &Applier::SetResizeable},
    {Prop::MinWidth, &Applier::SetMinWidth},
    {Prop::MinHeight, &Applier::SetMinHeight},
    {Prop::MaxWidth, &Applier::SetMaxWidth},
    {Prop::MaxHeight, &Applier::SetMaxHeight},
});

// MacProcId is the last property of the enum.
constexpr std::size_t kPropCount = static_cast<std::size_t>(Prop::MacProcId) + 1;

// Each property is in exactly one of the two lists.
constexpr bool EveryPropertyOnce() {
    // Counts the listings of each property over both lists. A count of 0 means the property was
    // forgotten and 2 means it was listed twice; both make the result false.
    std::array<int, kPropCount> seen{};
    for (Prop prop : kNoEffectUnderQt) ++seen[static_cast<std::size_t>(prop)];
    for (const PropertySetter& entry : kSetters) ++seen[static_cast<std::size_t>(entry.prop)];
    for (int count : seen) {
        if (count != 1) return false;
    }
    return true;
}
// Stops the build when a property before MacProcId is added to the enum but to neither list. New
// properties must go before MacProcId, because the count is taken from it.
static_assert(EveryPropertyOnce(), "a property has no setter, or more than one");

// Slots start as null pointers; the assertion above ensures that each is filled exactly once.
// Name, number 0, gets SetName, and Index, number 1, gets NoEffect.
constexpr std::array<Setter, kPropCount> SetterTable() {
    std::array<Setter, kPropCount> table{};
    for (Prop prop : kNoEffectUnderQt) table[static_cast<std::size_t>(prop)] = &Applier::NoEffect;
    for (const PropertySetter& entry : kSetters) table[static_cast<std::size_t>(entry.prop)] = entry.set;
    return table;
}

// Built at compile time, so finding a setter is one array access.
constexpr std::array<Setter, kPropCount> kSetterByProp = SetterTable();

void Applier::Apply(const PropEntry& e) {
    // Set before the range check because Unsupported reads the entry for its message.
    entry_ = &e;
    const auto index = static_cast<std::size_t>(e.prop);
    // An enum variable can hold a number beyond its named values, so the index is checked before
    // it is used.
    if (index >= kSetterByProp.size()) Unsupported();
    (this->*kSetterByProp[index])();
}

}  // namespace

// An exception from any entry skips Finish, so a window whose record fails is not shown by this
// call. An empty record still sizes a window but does not show it.
void ApplyProperties(QWidget& target, std::span<const PropEntry> record) {
    Applier applier(target);
    for (const PropEntry& entry : record) applier.Apply(entry);
    applier.Finish();
}

}  // namespace app
