#pragma once
// Design-time properties of the window and its controls, as tables of typed entries applied in
// order by one function, the way the framework applies a property record.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include <QWidget>

namespace app {

// The window's content area, below the menu bar: its size is what the window's size
// properties set, and the size it asks the window's layout for.
class ContentArea final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return size(); }
};

enum class Prop {
    // every control
    Name, Index, TabPanelIndex, HelpTag, Visible, Left, Top, Width, Height, Enabled,
    AutoDeactivate, LockLeft, LockTop, LockRight, LockBottom, InitialParent,
    // text fields, labels and fonts
    Text, Border, MultiLine, ReadOnly, Password, Styled, AcceptTabs, TextColor, BackColor,
    ScrollBarHorizontal, ScrollBarVertical, TextFont, TextSize, Bold, Italic, Underline,
    LimitText, UseFocusRing, DataSource, DataField, Alignment, Format, Mask, TextAlign,
    // buttons
    Caption, CaptionAlign, CaptionPlacement, CaptionDelta, IconAlign, IconDX, IconDY, Bevel,
    HasMenu, Value, MenuValue, ButtonType, AcceptFocus,
    // list box
    ColumnCount, ColumnWidths, Hierarchical, EnableDrag, EnableDragReorder, SelectionType,
    InitialValue, HasHeading, HeadingIndex, GridLinesHorizontal, GridLinesVertical,
    DefaultRowHeight, ColumnsResizable, RequiresSelection, AutoHideScrollbars, ScrollWidth,
    ScrollOffset,
    // window
    Placement, Title, FullScreen, MenuBarVisible, CloseButton, Resizeable, MaximizeButton,
    MinimizeButton, Frame, Composite, LiveResize, HasBackColor, BalloonHelp, MinWidth, MinHeight,
    MaxWidth, MaxHeight, MacProcId,
};

struct Color {
    uint8_t r, g, b;
    friend constexpr bool operator==(Color, Color) = default;
};

// Marks an entry whose value comes from the control's row of the controls table.
struct FromRow {
    friend constexpr bool operator==(FromRow, FromRow) = default;
};

using PropValue = std::variant<bool, int32_t, std::string_view, Color, FromRow>;

struct PropEntry {
    Prop prop;
    PropValue value;
};

// Applies every entry to the widget, in order. The widget is one of the window's control
// widgets, or a QMainWindow whose central widget is a ContentArea, which the window's size
// properties describe. An entry the widget has no property for, or a value of another type than
// its property's, is a slip in the tables: std::logic_error.
void ApplyProperties(QWidget& target, std::span<const PropEntry> record);

}  // namespace app
