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
#include <string>

#include "platform/Errors.h"

namespace app {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::Alignment HorizontalAlignment(int32_t code) {
    switch (code) {
        case 1: return Qt::AlignHCenter;
        case 2: return Qt::AlignRight;
        default: return Qt::AlignLeft;
    }
}

Qt::ScrollBarPolicy Shown(bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; }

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
        if (window_ && !content_) throw platform::MissingObjectError("The window has no content area.");
    }

    void Apply(const PropEntry& e) {
        entry_ = &e;
        switch (e.prop) {
            // Codes the framework only passes on; Qt has nothing they would change.
            case Prop::Index: case Prop::TabPanelIndex: case Prop::AutoDeactivate:
            case Prop::LockLeft: case Prop::LockTop: case Prop::LockRight: case Prop::LockBottom:
            case Prop::InitialParent: case Prop::DataSource: case Prop::DataField: case Prop::Styled:
            case Prop::Format: case Prop::CaptionAlign: case Prop::CaptionPlacement:
            case Prop::CaptionDelta: case Prop::IconAlign: case Prop::IconDX: case Prop::IconDY:
            case Prop::Bevel: case Prop::HasMenu: case Prop::MenuValue: case Prop::ColumnWidths:
            case Prop::HeadingIndex: case Prop::GridLinesHorizontal: case Prop::GridLinesVertical:
            case Prop::DefaultRowHeight: case Prop::ScrollWidth: case Prop::ScrollOffset:
            case Prop::RequiresSelection: case Prop::Placement: case Prop::Frame:
            case Prop::Composite: case Prop::LiveResize: case Prop::MacProcId:
                return;

            case Prop::Name: w_.setObjectName(ToQString(Text())); return;
            case Prop::HelpTag: case Prop::BalloonHelp: w_.setToolTip(ToQString(Text())); return;
            case Prop::Enabled: w_.setEnabled(Bool()); return;
            case Prop::Visible:
                // Changing window flags hides a shown window again, so a window is shown once
                // its whole record has been applied.
                if (window_) showWindow_ = Bool(); else w_.setVisible(Bool());
                return;
            case Prop::Left: w_.move(Int(), w_.y()); return;
            case Prop::Top: w_.move(w_.x(), Int()); return;
            case Prop::Width: Sized().resize(Int(), Sized().height()); return;
            case Prop::Height: Sized().resize(Sized().width(), Int()); return;
            case Prop::MinWidth: Content().setMinimumWidth(Int()); return;
            case Prop::MinHeight: Content().setMinimumHeight(Int()); return;
            case Prop::MaxWidth: Content().setMaximumWidth(Int()); return;
            case Prop::MaxHeight: Content().setMaximumHeight(Int()); return;

            case Prop::TextFont: {
                QFont font = w_.font();
                if (Text() == "System") {
                    font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
                } else {
                    font.setFamily(ToQString(Text()));
                }
                w_.setFont(font);
                return;
            }
            case Prop::TextSize: {
                // A size in pixels, the unit of the controls' geometry: the platform the window
                // was designed on took a point as a pixel, and the captions were fitted so.
                QFont font = w_.font();
                if (Int() > 0) font.setPixelSize(Int());
                w_.setFont(font);
                return;
            }
            case Prop::Bold: { QFont f = w_.font(); f.setBold(Bool()); w_.setFont(f); return; }
            case Prop::Italic: { QFont f = w_.font(); f.setItalic(Bool()); w_.setFont(f); return; }
            case Prop::Underline: { QFont f = w_.font(); f.setUnderline(Bool()); w_.setFont(f); return; }

            case Prop::Text:
                if (line_) line_->setText(ToQString(Text()));
                else if (plain_) plain_->setPlainText(ToQString(Text()));
                else if (label_) label_->setText(ToQString(Text()));
                else Unsupported();
                return;
            case Prop::Border:
                if (line_) line_->setFrame(Bool());
                else if (plain_) plain_->setFrameShape(Bool() ? QFrame::StyledPanel : QFrame::NoFrame);
                else Unsupported();
                return;
            case Prop::MultiLine:
                // A text field's kind is fixed when it is created: a plain-text editor or a line edit.
                if (label_) label_->setWordWrap(Bool());
                else if (!(plain_ && Bool()) && !(line_ && !Bool())) Unsupported();
                return;
            case Prop::ReadOnly:
                if (line_) line_->setReadOnly(Bool());
                else if (plain_) plain_->setReadOnly(Bool());
                else Unsupported();
                return;
            case Prop::Password:
                if (line_) line_->setEchoMode(Bool() ? QLineEdit::Password : QLineEdit::Normal);
                else if (!plain_ || Bool()) Unsupported();
                return;
            case Prop::AcceptTabs:
                if (plain_) plain_->setTabChangesFocus(!Bool());
                else if (!line_) Unsupported();
                return;
            case Prop::LimitText:
                if (line_) line_->setMaxLength(Int() > 0 ? Int() : 32767);
                else if (!plain_ || Int() != 0) Unsupported();
                return;
            case Prop::Mask:
                if (line_) line_->setInputMask(ToQString(Text()));
                else if (!plain_ || !Text().empty()) Unsupported();
                return;
            case Prop::Alignment:
                if (line_) line_->setAlignment(HorizontalAlignment(Int()) | Qt::AlignVCenter);
                else if (!plain_ || Int() != 0) Unsupported();
                return;
            case Prop::TextAlign:
                if (!label_) Unsupported();
                label_->setAlignment(HorizontalAlignment(Int()) | Qt::AlignVCenter);
                return;
            case Prop::TextColor:
                // Black text on white is the framework's default; the platform's palette stands
                // for it, so the window stays readable under a dark theme.
                if (ColorValue() != Color{0, 0, 0}) {
                    SetColor(label_ ? QPalette::WindowText : QPalette::Text);
                }
                return;
            case Prop::BackColor:
                if (window_) {
                    if (w_.autoFillBackground()) SetColor(QPalette::Window);
                } else if (ColorValue() != Color{255, 255, 255}) {
                    SetColor(QPalette::Base);
                }
                return;
            case Prop::HasBackColor: w_.setAutoFillBackground(Bool()); return;
            case Prop::UseFocusRing: w_.setAttribute(Qt::WA_MacShowFocusRect, Bool()); return;
            case Prop::ScrollBarHorizontal:
                if (plain_) {
                    plain_->setHorizontalScrollBarPolicy(Shown(Bool()));
                    plain_->setLineWrapMode(Bool() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
                } else if (list_) {
                    list_->setHorizontalScrollBarPolicy(Shown(Bool()));
                } else if (!line_) {
                    Unsupported();
                }
                return;
            case Prop::ScrollBarVertical:
                if (plain_) plain_->setVerticalScrollBarPolicy(Shown(Bool()));
                else if (list_) list_->setVerticalScrollBarPolicy(Shown(Bool()));
                else if (!line_) Unsupported();
                return;

            case Prop::Caption: Button().setText(ToQString(Text())); return;
            case Prop::Value: if (Button().isCheckable()) Button().setChecked(Bool()); return;
            case Prop::ButtonType: Button().setCheckable(Int() != 0); return;
            case Prop::AcceptFocus: Button().setFocusPolicy(Bool() ? Qt::StrongFocus : Qt::NoFocus); return;

            case Prop::ColumnCount: List().setColumnCount(Int()); return;
            case Prop::HasHeading: List().setHeaderHidden(!Bool()); return;
            case Prop::Hierarchical:
                List().setRootIsDecorated(Bool());
                List().setItemsExpandable(Bool());
                return;
            case Prop::EnableDrag: List().setDragEnabled(Bool()); return;
            case Prop::EnableDragReorder:
                List().setDragDropMode(Bool() ? QAbstractItemView::InternalMove
                                       : List().dragEnabled() ? QAbstractItemView::DragOnly
                                                              : QAbstractItemView::NoDragDrop);
                return;
            case Prop::SelectionType:
                List().setSelectionMode(Int() == 0 ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
                return;
            case Prop::InitialValue: {
                const QStringList rows = ToQString(Text()).split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts);
                for (const QString& row : rows) List().addTopLevelItem(new QTreeWidgetItem(QStringList{row}));
                return;
            }
            case Prop::ColumnsResizable:
                List().header()->setSectionResizeMode(Bool() ? QHeaderView::Interactive : QHeaderView::Stretch);
                return;
            case Prop::AutoHideScrollbars:
                if (Bool()) {
                    if (List().verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
                        List().setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                    if (List().horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
                        List().setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                }
                return;

            case Prop::Title: Window().setWindowTitle(ToQString(Text())); return;
            case Prop::FullScreen:
                Window().setWindowState(Bool() ? Window().windowState() | Qt::WindowFullScreen
                                               : Window().windowState() & ~Qt::WindowFullScreen);
                return;
            case Prop::MenuBarVisible:
                if (QWidget* bar = Window().menuWidget()) bar->setVisible(Bool());
                return;
            case Prop::CloseButton: SetButtonHint(Qt::WindowCloseButtonHint); return;
            case Prop::MinimizeButton: SetButtonHint(Qt::WindowMinimizeButtonHint); return;
            case Prop::MaximizeButton: SetButtonHint(Qt::WindowMaximizeButtonHint); return;
            case Prop::Resizeable:
                if (!Bool()) Content().setFixedSize(Content().size());
                Window().layout()->setSizeConstraint(Bool() ? QLayout::SetDefaultConstraint
                                                            : QLayout::SetFixedSize);
                Window().setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !Bool());
                return;
        }
        Unsupported();
    }

    void Finish() {
        if (!window_) return;
        window_->adjustSize();
        if (showWindow_) window_->show();
    }

private:
    template <class T>
    const T& Value() const {
        if (const T* v = std::get_if<T>(&entry_->value)) return *v;
        throw platform::Error("The design property number " +
                              std::to_string(static_cast<int>(entry_->prop)) + " of \"" +
                              w_.objectName().toStdString() + "\" has a value of the wrong type.");
    }
    bool Bool() const { return Value<bool>(); }
    int32_t Int() const { return Value<int32_t>(); }
    std::string_view Text() const { return Value<std::string_view>(); }
    Color ColorValue() const { return Value<Color>(); }

    [[noreturn]] void Unsupported() const {
        throw platform::Error("The design property number " +
                              std::to_string(static_cast<int>(entry_->prop)) +
                              " does not apply to \"" + w_.objectName().toStdString() + "\".");
    }
    QMainWindow& Window() const { if (!window_) Unsupported(); return *window_; }
    ContentArea& Content() const { if (!content_) Unsupported(); return *content_; }
    QWidget& Sized() const { return content_ ? static_cast<QWidget&>(*content_) : w_; }
    QAbstractButton& Button() const { if (!button_) Unsupported(); return *button_; }
    QTreeWidget& List() const { if (!list_) Unsupported(); return *list_; }

    void SetColor(QPalette::ColorRole role) {
        const Color c = ColorValue();
        QPalette palette = w_.palette();
        palette.setColor(role, QColor(c.r, c.g, c.b));
        w_.setPalette(palette);
    }
    void SetButtonHint(Qt::WindowType hint) {
        // Window buttons take effect only once the window says which hints it customises.
        Window().setWindowFlags(Window().windowFlags() | Qt::CustomizeWindowHint |
                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        Window().setWindowFlag(hint, Bool());
        // Where the platform offers a full-screen button, it follows the maximise button.
        if (hint == Qt::WindowMaximizeButtonHint) {
            Window().setWindowFlag(Qt::WindowFullscreenButtonHint, Bool());
        }
    }

    QWidget& w_;
    QMainWindow* window_;
    ContentArea* content_;
    QLineEdit* line_;
    QPlainTextEdit* plain_;
    QLabel* label_;
    QAbstractButton* button_;
    QTreeWidget* list_;
    const PropEntry* entry_ = nullptr;
    bool showWindow_ = false;
};

}  // namespace

void ApplyProperties(QWidget& target, std::span<const PropEntry> record) {
    Applier applier(target);
    for (const PropEntry& entry : record) applier.Apply(entry);
    applier.Finish();
}

}  // namespace app
