// A fresh main window: its controls, their captions shown whole, its size and window buttons,
// its accessor and Open event.
#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/Properties.h"
#include "app/Window1Layout.h"
#include "AppTesting.h"

namespace {

using apptest::AppTest;

// One expected control, with its position and size in pixels inside the window's content area. A
// null text means the text is not compared, as for the tree LB_go, which has none.
struct ExpectedControl {
    const char* name;
    const char* qtClass;
    int left, top, width, height;
    bool enabled;
    const char* text;
    // Zero means the width must match exactly. The eight labels beside the fields have 12, because
    // they end at 234 + 79 = 313 and the fields start at 325.
    int reach = 0;  // how much wider a label may grow: to the field beside it, 12 at most
};

// Written out here rather than taken from the window's own table, so a slip in either shows.
const ExpectedControl kExpected[] = {
    {"Input", "QPlainTextEdit", 0, 0, 313, 250, true, ""},
    {"BtnTry", "QPushButton", 41, 524, 141, 22, false, "Convert"},
    {"LB_go", "QTreeWidget", 0, 262, 222, 250, false, nullptr},
    {"FldStarting", "QLineEdit", 339, 36, 80, 22, false, "-7000"},
    {"StaticText1", "QLabel", 308, 4, 142, 20, false, "Starting ExpIdent"},
    {"StaticText2", "QLabel", 234, 262, 79, 20, false, "Exp Ident", 12},
    {"StaticText3", "QLabel", 234, 294, 79, 20, false, "Engine ident", 12},
    {"StaticText4", "QLabel", 234, 326, 79, 20, false, "Value Type", 12},
    {"StaticText5", "QLabel", 234, 358, 79, 20, false, "Expression type", 12},
    {"StaticText6", "QLabel", 234, 390, 79, 20, false, "Sib Exp Ident", 12},
    {"StaticText7", "QLabel", 234, 422, 79, 20, false, "Script Table offset", 12},
    {"StaticText8", "QLabel", 234, 454, 79, 20, false, "Script value", 12},
    {"StaticText9", "QLabel", 234, 486, 79, 20, false, "Kid exp ident", 12},
    {"FldSynExpIdent", "QLineEdit", 325, 262, 112, 22, false, ""},
    {"FldSynEngIdent", "QLineEdit", 325, 293, 112, 22, false, ""},
    {"FldSynValType", "QLineEdit", 325, 325, 112, 22, false, ""},
    {"FldSynExpType", "QLineEdit", 325, 356, 112, 22, false, ""},
    {"FldSynSibIdent", "QLineEdit", 325, 389, 112, 22, false, ""},
    {"FldSynScrTable", "QLineEdit", 325, 420, 112, 22, false, ""},
    {"FldSynScrVal", "QLineEdit", 325, 453, 112, 22, false, ""},
    {"FldSynKidIdent", "QLineEdit", 325, 484, 112, 22, false, ""},
    {"BtnBuild", "QPushButton", 257, 524, 141, 22, true, "Build"},
};

// Tries each text-bearing class in turn, since qobject_cast gives null for a widget of another
// class. The fallback is a visible marker, so a control of an unforeseen class cannot pass for one
// with empty text.
QString TextOf(QWidget* w) {
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QLabel*>(w)) return e->text();
    if (auto* e = qobject_cast<QPushButton*>(w)) return e->text();
    return QStringLiteral("<no text>");
}

TEST_F(AppTest, FreshWindowHasTheTwentyTwoControlsInOrder) {
    app::Window1* window = app::Window1::Instance();
    // Only direct children count, because a text area or a tree has inner widgets of its own. The
    // list comes in the order the children were added, which lets it be compared with the table by
    // index.
    QList<QWidget*> made = window->Content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // This must stop the test on a mismatch, as the loop below indexes both lists up to 21.
    ASSERT_EQ(made.size(), 22);
    for (int i = 0; i < 22; ++i) {
        const ExpectedControl& want = kExpected[i];
        QWidget* control = made[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(control->objectName(), QString(want.name));
        // className gives the exact class, so a subclass with its own meta-object would not match.
        EXPECT_STREQ(control->metaObject()->className(), want.qtClass);
        // A label may have grown rightwards for its caption (EveryCaptionShowsWhole).
        EXPECT_EQ(control->pos(), QPoint(want.left, want.top));
        EXPECT_EQ(control->height(), want.height);
        // For StaticText2 the width may be anything from 79 to 91. Where reach is 0 the two checks
        // together demand the designed width.
        EXPECT_GE(control->width(), want.width);
        EXPECT_LE(control->width(), want.width + want.reach);
        EXPECT_EQ(control->isEnabled(), want.enabled);
        // isHidden asks whether the control itself was hidden, whatever the state of the window
        // around it.
        EXPECT_FALSE(control->isHidden());
        EXPECT_EQ(control->font().pixelSize(), 10);
        EXPECT_FALSE(control->font().bold());
        if (want.text) {
            EXPECT_EQ(TextOf(control), QString(want.text));
        }
    }
}

// Each caption measured with the font it is drawn in, against the space it is drawn in. A label
// keeps its designed width when its caption fits and otherwise reaches the field beside it.
TEST_F(AppTest, EveryCaptionShowsWhole) {
    app::Window1* window = app::Window1::Instance();
    // The two counters show at the end that both branches really ran. Without them a failed cast
    // would skip a control unnoticed.
    int labels = 0;
    int buttons = 0;
    for (const ExpectedControl& want : kExpected) {
        // Looked up by name rather than by position, so this test does not depend on the order of
        // the controls.
        QWidget* control = window->Content()->findChild<QWidget*>(want.name);
        ASSERT_NE(control, nullptr) << want.name;
        SCOPED_TRACE(want.name);
        // A caption's width: its advance, or its last glyph's ink where that reaches further.
        const QFontMetricsF metrics(control->font());
        // The two measures can differ, as a slanted or wide last glyph may draw past its advance.
        // The larger one decides whether the caption fits.
        const auto widthOf = [&metrics](const QString& caption) {
            return std::max(metrics.horizontalAdvance(caption),
                            metrics.boundingRect(caption).right());
        };
        if (auto* label = qobject_cast<QLabel*>(control)) {
            ++labels;
            const QString caption = label->text();
            const qreal width = widthOf(caption);
            // The contents rectangle leaves out the label's frame and margins, so it is the space
            // the text really gets.
            const QRect space = label->contentsRect();
            EXPECT_LE(width, space.width()) << caption.toStdString();
            EXPECT_LE(metrics.height(), space.height());
            // Only two widths are allowed, with nothing between them. A caption of up to 79 pixels
            // keeps the label at 79, and a wider one takes it to 91.
            EXPECT_EQ(label->width(), width <= want.width ? want.width : want.width + want.reach);
            // Nothing beside the label on its line is overlapped.
            for (QWidget* other : window->Content()->findChildren<QWidget*>()) {
                const QRect o = other->geometry();
                const QRect g = label->geometry();
                // Passes over the label itself and anything that starts left of its designed right
                // edge. For a label at 234 with width 79, only widgets from 313 onwards are
                // compared.
                if (other == label || o.left() < want.left + want.width) continue;
                // True when the two share at least one pixel row. QRect's bottom is the last row
                // inside the rectangle, so touching edges count as shared and the comparisons
                // include equality.
                if (o.top() <= g.bottom() && g.top() <= o.bottom()) {
                    // QRect's right is also the last pixel inside. A label grown to 91 ends at 234
                    // + 91 - 1 = 324, just before the field at 325, so the limit is met exactly.
                    EXPECT_LE(g.right(), o.left() - 1) << other->objectName().toStdString();
                }
            }
            EXPECT_LE(label->geometry().right(), window->Content()->width() - 1);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            ++buttons;
            QStyleOptionButton option;
            // initFrom copies the widget's general state, such as its rectangle, font metrics and
            // palette, but not the button's caption, which is why the text is set separately.
            option.initFrom(button);
            option.text = button->text();
            // The style decides how much of a button its border and padding use, so the room for
            // the caption has to be asked of the style.
            const QRect space =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            EXPECT_LE(widthOf(option.text), space.width());
            EXPECT_LE(metrics.height(), space.height());
        }
    }
    EXPECT_EQ(labels, 9);
    EXPECT_EQ(buttons, 2);
}

TEST_F(AppTest, LabelAlignmentAndListShape) {
    app::Window1* window = app::Window1::Instance();
    // alignment also carries vertical flags, so the mask is needed before comparing the horizontal
    // part.
    EXPECT_EQ(window->Control<QLabel>("StaticText1")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    for (const char* name : {"StaticText2", "StaticText5", "StaticText9"}) {
        EXPECT_EQ(window->Control<QLabel>(name)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft)
            << name;
    }
    auto* list = window->Control<QTreeWidget>("LB_go");
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_TRUE(list->isHeaderHidden());
    // A fresh window has no rows, since nothing has been converted yet.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // The buttons do not take focus, so the Edit items keep acting on the text field.
    EXPECT_EQ(window->Control<QPushButton>("BtnBuild")->focusPolicy(), Qt::NoFocus);
}

TEST_F(AppTest, WindowIsFixedSizeWithCloseAndMinimiseOnly) {
    app::Window1* window = app::Window1::Instance();
    // Settles the layout first, so that the sizes read below are final and not those from before
    // the menu bar was placed.
    window->layout()->activate();
    EXPECT_EQ(window->windowTitle(), QString("example"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Content()->size(), QSize(450, 555));
    // Equal minimum and maximum sizes are what make the area fixed. The whole window is checked
    // the same way below.
    EXPECT_EQ(window->Content()->minimumSize(), QSize(450, 555));
    EXPECT_EQ(window->Content()->maximumSize(), QSize(450, 555));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // The menu bar's height depends on the style and font, so it is taken from the size hint
    // instead of being written as a number.
    EXPECT_EQ(window->height(), 555 + window->menuWidget()->sizeHint().height());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowFullscreenButtonHint);
    // This flag turns off the default title-bar hints, so the buttons shown are those asked for
    // one by one.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
}

TEST_F(AppTest, AccessorReturnsTheOpenWindowWithItsState) {
    app::Window1* window = app::Window1::Instance();
    // A new window must start from a default state, with nothing carried over from an earlier
    // test.
    EXPECT_TRUE(window->State() == scenario::ScenarioState{});
    window->State().SyntaxCache.push_back({});
    window->State().SyntaxByIdent[5] = 0;
    window->State().RealSyn = 3;
    // A second call must hand back the same window and not build a new one, so the values set
    // above are still there.
    EXPECT_EQ(app::Window1::Instance(), window);
    EXPECT_EQ(window->State().RealSyn, 3);
    EXPECT_EQ(window->State().SyntaxByIdent.size(), 1u);

    // Open replaces the index but leaves the cached node, so a look-up after it finds nothing
    // although SyntaxCache still has one element.
    window->Event_Open();
    EXPECT_TRUE(window->State().SyntaxByIdent.empty());
    EXPECT_EQ(window->State().SyntaxCache.size(), 1u);  // only the index is replaced
}

TEST_F(AppTest, ControlsAreFoundByNameAndClass) {
    app::Window1* window = app::Window1::Instance();
    EXPECT_NE(window->Control<QLineEdit>("FldStarting"), nullptr);
    // Input exists but is a QPlainTextEdit. Asking for the wrong class throws the same error as
    // asking for an unknown name, so callers never get a null pointer in these cases.
    EXPECT_THROW(window->Control<QLineEdit>("Input"), platform::MissingObjectError);
    EXPECT_THROW(window->Control<QLineEdit>("NoSuchControl"), platform::MissingObjectError);
}

// The controls' records: the class's entries in order, with the row's values for each kFromRow.
TEST(Window1Layout, RecordsTakeTheRowValues) {
    // Measures the record of the first control of the class. If no row had that class the result
    // would be 0, and the comparison below would fail instead of being skipped.
    const auto count = [](app::ControlClass cls) {
        for (const app::ControlRow& c : app::kControls) {
            if (c.cls == cls) return app::RecordFor(c).size();
        }
        return std::size_t{0};
    };
    EXPECT_EQ(count(app::ControlClass::EditField), 39u);
    EXPECT_EQ(count(app::ControlClass::BevelButton), 34u);
    EXPECT_EQ(count(app::ControlClass::Listbox), 43u);
    EXPECT_EQ(count(app::ControlClass::StaticText), 27u);
    EXPECT_EQ(app::kWindowRecord.size(), 22u);

    // Finds one property in a control's record. On the way it checks that no entry it passes still
    // holds the FromRow placeholder, which RecordFor must have replaced. Because a finished record
    // has no placeholder, returning one can stand for "not found".
    const auto valueOf = [](const app::ControlRow& c, app::Prop prop) {
        for (const app::PropEntry& e : app::RecordFor(c)) {
            EXPECT_FALSE(std::holds_alternative<app::FromRow>(e.value));
            if (e.prop == prop) return e.value;
        }
        return app::PropValue{app::FromRow{}};
    };
    // These positions follow the table's order: Input is first, FldStarting fourth and StaticText1
    // fifth.
    const app::ControlRow& input = app::kControls[0];
    const app::ControlRow& starting = app::kControls[3];
    const app::ControlRow& label = app::kControls[4];
    // Both are text inputs, and this value differs between them just as the widget does: Input is
    // a QPlainTextEdit and FldStarting a QLineEdit.
    EXPECT_EQ(valueOf(input, app::Prop::MultiLine), app::PropValue{true});
    EXPECT_EQ(valueOf(starting, app::Prop::MultiLine), app::PropValue{false});
    EXPECT_EQ(valueOf(starting, app::Prop::Text), app::PropValue{std::string_view("-7000")});
    EXPECT_EQ(valueOf(starting, app::Prop::Left), app::PropValue{339});
    // StaticText1 is the label that the alignment test above finds centred.
    EXPECT_EQ(valueOf(label, app::Prop::TextAlign), app::PropValue{1});
    EXPECT_EQ(valueOf(label, app::Prop::Index), app::PropValue{INT32_MIN});
    // Name leads the record, so a control is named before its other properties are applied.
    EXPECT_EQ(app::RecordFor(input).front().prop, app::Prop::Name);
}

TEST_F(AppTest, PropertiesThatDoNotFitTheWidgetAreRefused) {
    QLabel label;
    label.setObjectName("label");
    // A label takes its words through Text, as shown further down, so Caption has no place on it
    // and must throw.
    const app::PropEntry caption[] = {{app::Prop::Caption, std::string_view("x")}};
    EXPECT_THROW(app::ApplyProperties(label, caption), std::logic_error);
    // Enabled wants a bool. The int 1 is not converted, so a value of the wrong type in a table
    // shows up as an error.
    const app::PropEntry wrongType[] = {{app::Prop::Enabled, 1}};
    EXPECT_THROW(app::ApplyProperties(label, wrongType), std::logic_error);
    const app::PropEntry fine[] = {{app::Prop::Text, std::string_view("ok")}, {app::Prop::Width, 30}};
    // The same label takes properties that fit, which shows that the two refusals above did not
    // depend on the widget itself.
    app::ApplyProperties(label, fine);
    EXPECT_EQ(label.text(), QString("ok"));
    EXPECT_EQ(label.width(), 30);
}

// The codes that change nothing under Qt are taken by any widget, whatever their value: here by
// a bare widget, with a colour no property of them takes.
TEST_F(AppTest, PropertiesWithNoEffectAreTakenByAnyWidget) {
    // The name, geometry, palette and font set or copied here are the baseline that the checks
    // after the loop compare with.
    QWidget plain;
    plain.setObjectName("plain");
    plain.setGeometry(3, 4, 50, 60);
    const QPalette palette = plain.palette();
    const QFont font = plain.font();
    const app::Prop noEffect[] = {
        app::Prop::Index, app::Prop::TabPanelIndex, app::Prop::AutoDeactivate,
        app::Prop::LockLeft, app::Prop::LockTop, app::Prop::LockRight, app::Prop::LockBottom,
        app::Prop::InitialParent, app::Prop::DataSource, app::Prop::DataField, app::Prop::Styled,
        app::Prop::Format, app::Prop::CaptionAlign, app::Prop::CaptionPlacement,
        app::Prop::CaptionDelta, app::Prop::IconAlign, app::Prop::IconDX, app::Prop::IconDY,
        app::Prop::Bevel, app::Prop::HasMenu, app::Prop::MenuValue, app::Prop::ColumnWidths,
        app::Prop::HeadingIndex, app::Prop::GridLinesHorizontal, app::Prop::GridLinesVertical,
        app::Prop::DefaultRowHeight, app::Prop::ScrollWidth, app::Prop::ScrollOffset,
        app::Prop::RequiresSelection, app::Prop::Placement, app::Prop::Frame,
        app::Prop::Composite, app::Prop::LiveResize, app::Prop::MacProcId,
    };
    for (const app::Prop prop : noEffect) {
        SCOPED_TRACE(static_cast<int>(prop));
        // A colour is the wrong type for each of these, so not throwing means the value is not
        // even examined.
        const app::PropEntry entry[] = {{prop, app::Color{1, 2, 3}}};
        EXPECT_NO_THROW(app::ApplyProperties(plain, entry));
    }
    EXPECT_EQ(plain.objectName(), QString("plain"));
    EXPECT_EQ(plain.geometry(), QRect(3, 4, 50, 60));
    EXPECT_TRUE(plain.isEnabled());
    EXPECT_TRUE(plain.palette() == palette);
    EXPECT_EQ(plain.font(), font);
    EXPECT_TRUE(plain.toolTip().isEmpty());
    // The widget was never shown, and no property in the list may show it.
    EXPECT_TRUE(plain.isHidden());
    // The same value for a property that does act is refused.
    const app::PropEntry left[] = {{app::Prop::Left, app::Color{1, 2, 3}}};
    // Left does act and expects a number, so the very same colour throws. This proves that the
    // loop passed because of the properties and not because a colour is accepted everywhere.
    EXPECT_THROW(app::ApplyProperties(plain, left), std::logic_error);
}

}  // namespace
