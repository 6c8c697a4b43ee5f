/*
 * Holds the window's look and wiring as compile-time tables, so that a control is added or moved
 * by editing a row and not the window's code. Window1 walks the rows, makes a widget for each, and
 * asks RecordFor to merge the row into the record of its class. It then connects the bindings that
 * carry the row's name. Names tie the tables together: bindings and detail fields refer to
 * controls by the exact text in the control table, and the compiler does not check that they
 * match.
 */
#pragma once
// The main window as data: its property record, its 22 controls in creation order, the
// property record of each control class, and the control events bound to the window.
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "app/Properties.h"

namespace app {

// A new value needs a case in NewControl, IsOfClass and ClassRecord; without one, creating the
// window throws.
enum class ControlClass { EditField, BevelButton, Listbox, StaticText };

// Rows are filled by position, so the member order is part of the table's format. The last two
// members may be left out, but textAlign can be given only after multiLine, which is why
// StaticText1 writes false before its 1.
struct ControlRow {
    std::string_view name;
    ControlClass cls;
    // Positions are relative to the content area, and the right edge is left + width. LB_go, for
    // example, covers 0 to 222 across and 262 to 512 down.
    int32_t left, top, width, height;
    bool enabled;
    std::string_view text;  // text, caption or label
    bool multiLine = false;
    int32_t textAlign = 0;  // labels: 0 left, 1 centred
};

// Names must be unique, since controls are found by name. Only Input and BtnBuild start enabled.
// The size must match the rows: one row too many does not compile, while one too few leaves a
// blank row with an empty name that would still be made into a control.
inline constexpr std::array<ControlRow, 22> kControls{{
    {"Input", ControlClass::EditField, 0, 0, 313, 250, true, "", true},
    {"BtnTry", ControlClass::BevelButton, 41, 524, 141, 22, false, "Convert"},
    {"LB_go", ControlClass::Listbox, 0, 262, 222, 250, false, ""},
    {"FldStarting", ControlClass::EditField, 339, 36, 80, 22, false, "-7000"},
    {"StaticText1", ControlClass::StaticText, 308, 4, 142, 20, false, "Starting ExpIdent", false, 1},
    {"StaticText2", ControlClass::StaticText, 234, 262, 79, 20, false, "Exp Ident"},
    {"StaticText3", ControlClass::StaticText, 234, 294, 79, 20, false, "Engine ident"},
    {"StaticText4", ControlClass::StaticText, 234, 326, 79, 20, false, "Value Type"},
    {"StaticText5", ControlClass::StaticText, 234, 358, 79, 20, false, "Expression type"},
    {"StaticText6", ControlClass::StaticText, 234, 390, 79, 20, false, "Sib Exp Ident"},
    {"StaticText7", ControlClass::StaticText, 234, 422, 79, 20, false, "Script Table offset"},
    {"StaticText8", ControlClass::StaticText, 234, 454, 79, 20, false, "Script value"},
    {"StaticText9", ControlClass::StaticText, 234, 486, 79, 20, false, "Kid exp ident"},
    {"FldSynExpIdent", ControlClass::EditField, 325, 262, 112, 22, false, ""},
    {"FldSynEngIdent", ControlClass::EditField, 325, 293, 112, 22, false, ""},
    {"FldSynValType", ControlClass::EditField, 325, 325, 112, 22, false, ""},
    {"FldSynExpType", ControlClass::EditField, 325, 356, 112, 22, false, ""},
    {"FldSynSibIdent", ControlClass::EditField, 325, 389, 112, 22, false, ""},
    {"FldSynScrTable", ControlClass::EditField, 325, 420, 112, 22, false, ""},
    {"FldSynScrVal", ControlClass::EditField, 325, 453, 112, 22, false, ""},
    {"FldSynKidIdent", ControlClass::EditField, 325, 484, 112, 22, false, ""},
    {"BtnBuild", ControlClass::BevelButton, 257, 524, 141, 22, true, "Build"},
}};

// The node view's detail fields, in the order in which they are set.
inline constexpr std::array<std::string_view, 8> kNodeDetailFields{
    "FldSynExpIdent", "FldSynEngIdent", "FldSynValType", "FldSynExpType",
    "FldSynSibIdent", "FldSynScrTable", "FldSynScrVal",  "FldSynKidIdent",
};

// These colours are shared by the records below, so changing one changes every entry that uses it.
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};
// A marker that stands where a value would. RecordFor replaces it, so a record taken straight from
// a class table still holds markers and is not ready to apply.
inline constexpr FromRow kFromRow{};
// The lowest int32_t, -2147483648, cannot be confused with an index counted from 0.
inline constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::min();

// This record has no markers and is applied as it stands, without RecordFor. Caption fitting also
// reads Width from it, so a new width changes how far labels near the right edge may grow. Its 22
// entries match the number of controls only by chance.
inline constexpr std::array<PropEntry, 22> kWindowRecord{{
    {Prop::Placement, 0}, {Prop::Width, 450}, {Prop::Height, 555}, {Prop::MinWidth, 64},
    {Prop::MinHeight, 64}, {Prop::MaxWidth, 32000}, {Prop::MaxHeight, 32000}, {Prop::Frame, 0},
    {Prop::Composite, false}, {Prop::HasBackColor, false}, {Prop::BackColor, kWhite},
    {Prop::Title, std::string_view("example")}, {Prop::Visible, true}, {Prop::FullScreen, false},
    {Prop::MenuBarVisible, true}, {Prop::CloseButton, true}, {Prop::Resizeable, false},
    {Prop::LiveResize, true}, {Prop::MaximizeButton, false}, {Prop::MinimizeButton, true},
    {Prop::BalloonHelp, std::string_view("")}, {Prop::MacProcId, 0},
}};

using namespace std::string_view_literals;

// One record serves both the single-line fields and Input, which differ in the MultiLine value
// taken from their rows. The sv suffix makes the literals string views, the type the rows use for
// their text.
inline constexpr std::array<PropEntry, 39> kEditFieldRecord{{
    {Prop::Name, kFromRow}, {Prop::Index, kNoIndex}, {Prop::Left, kFromRow}, {Prop::Top, kFromRow},
    {Prop::Width, kFromRow}, {Prop::Height, kFromRow}, {Prop::LockLeft, false}, {Prop::LockTop, false},
    {Prop::LockRight, false}, {Prop::LockBottom, false}, {Prop::TabPanelIndex, 0},
    {Prop::Border, true}, {Prop::MultiLine, kFromRow}, {Prop::ScrollBarHorizontal, false},
    {Prop::ScrollBarVertical, true}, {Prop::Styled, false}, {Prop::Password, false},
    {Prop::UseFocusRing, true}, {Prop::TextColor, kBlack}, {Prop::BackColor, kWhite},
    {Prop::Enabled, kFromRow}, {Prop::Format, ""sv}, {Prop::Visible, true}, {Prop::HelpTag, ""sv},
    {Prop::AutoDeactivate, true}, {Prop::TextFont, "System"sv}, {Prop::TextSize, 10},
    {Prop::Bold, false}, {Prop::Italic, false}, {Prop::Underline, false}, {Prop::Text, kFromRow},
    {Prop::Mask, ""sv}, {Prop::ReadOnly, false}, {Prop::LimitText, 0}, {Prop::AcceptTabs, false},
    {Prop::Alignment, 0}, {Prop::DataSource, ""sv}, {Prop::DataField, ""sv},
    {Prop::InitialParent, ""sv},
}};

// A button's text goes in under Caption and not Text, though both come from the same row member.
// There is no MultiLine entry, so that member of a button's row has no effect on its record.
inline constexpr std::array<PropEntry, 34> kBevelButtonRecord{{
    {Prop::Name, kFromRow}, {Prop::Index, kNoIndex}, {Prop::Left, kFromRow}, {Prop::Top, kFromRow},
    {Prop::Width, kFromRow}, {Prop::Height, kFromRow}, {Prop::LockLeft, false}, {Prop::LockTop, false},
    {Prop::LockRight, false}, {Prop::LockBottom, false}, {Prop::TabPanelIndex, 0},
    {Prop::InitialParent, ""sv}, {Prop::Visible, true}, {Prop::HelpTag, ""sv},
    {Prop::AutoDeactivate, true}, {Prop::Enabled, kFromRow}, {Prop::Caption, kFromRow},
    {Prop::CaptionAlign, 3}, {Prop::CaptionPlacement, 1}, {Prop::CaptionDelta, 0},
    {Prop::IconAlign, 0}, {Prop::IconDX, 0}, {Prop::IconDY, 0}, {Prop::Bevel, 0},
    {Prop::HasMenu, 0}, {Prop::Value, false}, {Prop::MenuValue, 0}, {Prop::ButtonType, 0},
    {Prop::AcceptFocus, false}, {Prop::TextFont, "System"sv}, {Prop::TextSize, 10},
    {Prop::Bold, false}, {Prop::Italic, false}, {Prop::Underline, false},
}};

// There is no Text or Caption entry, so a list's row text is not used. The single column matches
// the code around it: Convert's rows are added as one-column items, and the node view reads column
// 0.
inline constexpr std::array<PropEntry, 43> kListboxRecord{{
    {Prop::Name, kFromRow}, {Prop::Index, kNoIndex}, {Prop::Left, kFromRow}, {Prop::Top, kFromRow},
    {Prop::Width, kFromRow}, {Prop::Height, kFromRow}, {Prop::LockLeft, false}, {Prop::LockTop, false},
    {Prop::LockRight, false}, {Prop::LockBottom, false}, {Prop::TabPanelIndex, 0},
    {Prop::Visible, true}, {Prop::HelpTag, ""sv}, {Prop::AutoDeactivate, true},
    {Prop::Enabled, kFromRow}, {Prop::ColumnCount, 1}, {Prop::ColumnWidths, ""sv},
    {Prop::HasHeading, false}, {Prop::UseFocusRing, true}, {Prop::InitialValue, ""sv},
    {Prop::HeadingIndex, -1}, {Prop::ScrollBarHorizontal, false}, {Prop::ScrollBarVertical, true},
    {Prop::GridLinesHorizontal, 0}, {Prop::GridLinesVertical, 0}, {Prop::DefaultRowHeight, -1},
    {Prop::ScrollWidth, -1}, {Prop::ScrollOffset, 0}, {Prop::TextFont, "System"sv},
    {Prop::TextSize, 10}, {Prop::Bold, false}, {Prop::Italic, false}, {Prop::Underline, false},
    {Prop::Hierarchical, false}, {Prop::EnableDrag, false}, {Prop::EnableDragReorder, false},
    {Prop::RequiresSelection, false}, {Prop::SelectionType, 0}, {Prop::ColumnsResizable, false},
    {Prop::AutoHideScrollbars, true}, {Prop::DataSource, ""sv}, {Prop::DataField, ""sv},
    {Prop::InitialParent, ""sv},
}};

// The one record that takes TextAlign from the row: StaticText1 gives 1 and is centred, the other
// labels use the default 0. Font and size matter beyond looks here, because they decide whether a
// caption needs more room than its row gives.
inline constexpr std::array<PropEntry, 27> kStaticTextRecord{{
    {Prop::Name, kFromRow}, {Prop::Index, kNoIndex}, {Prop::Left, kFromRow}, {Prop::Top, kFromRow},
    {Prop::Width, kFromRow}, {Prop::Height, kFromRow}, {Prop::LockLeft, false}, {Prop::LockTop, false},
    {Prop::LockRight, false}, {Prop::LockBottom, false}, {Prop::TabPanelIndex, 0},
    {Prop::Text, kFromRow}, {Prop::TextAlign, kFromRow}, {Prop::TextColor, kBlack},
    {Prop::MultiLine, false}, {Prop::Enabled, kFromRow}, {Prop::Visible, true}, {Prop::HelpTag, ""sv},
    {Prop::AutoDeactivate, true}, {Prop::TextFont, "System"sv}, {Prop::TextSize, 10},
    {Prop::Bold, false}, {Prop::Italic, false}, {Prop::Underline, false}, {Prop::DataSource, ""sv},
    {Prop::DataField, ""sv}, {Prop::InitialParent, ""sv},
}};

// A control's property record: its class's record with each kFromRow value taken from its row.
std::vector<PropEntry> RecordFor(const ControlRow& control);

// Control events bound to window methods, by the control's name.
enum class ControlEvent { Action, Change };
// Names the methods without needing the Window1 class in this header. HandlerFor turns each value
// into a member function pointer and throws for a value it does not know, so a new one needs a
// case there.
enum class WindowMethod { BtnTryAction, LBgoChange, BtnBuildAction };
// The event must suit the control: Action is connected to a button and Change to a list, and any
// other pairing throws while the window is made. A name that matches no control row is passed over
// silently, and nothing is connected.
struct EventBinding {
    std::string_view control;
    ControlEvent event;
    WindowMethod method;
};
// The table is searched once for each control, so the order of these rows does not matter, and one
// control may have several.
inline constexpr std::array<EventBinding, 3> kEventBindings{{
    {"BtnTry", ControlEvent::Action, WindowMethod::BtnTryAction},
    {"LB_go", ControlEvent::Change, WindowMethod::LBgoChange},
    {"BtnBuild", ControlEvent::Action, WindowMethod::BtnBuildAction},
}};

}  // namespace app
