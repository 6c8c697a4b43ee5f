// A control's property record: its class's record with the values taken from its row.
#include "app/Window1Layout.h"

#include <stdexcept>

namespace app {
namespace {

std::span<const PropEntry> ClassRecord(ControlClass cls) {
    switch (cls) {
        case ControlClass::EditField: return kEditFieldRecord;
        case ControlClass::BevelButton: return kBevelButtonRecord;
        case ControlClass::Listbox: return kListboxRecord;
        case ControlClass::StaticText: return kStaticTextRecord;
    }
    throw std::logic_error("unknown control class");
}

// Serves the entries a class record marks with kFromRow. Text and Caption both read the row's
// single text member. Marking another property without adding a case here throws when the control
// is created.
PropValue RowValue(Prop prop, const ControlRow& c) {
    switch (prop) {
        case Prop::Name: return c.name;
        case Prop::Left: return c.left;
        case Prop::Top: return c.top;
        case Prop::Width: return c.width;
        case Prop::Height: return c.height;
        case Prop::Enabled: return c.enabled;
        case Prop::MultiLine: return c.multiLine;
        case Prop::Text:
        case Prop::Caption: return c.text;
        case Prop::TextAlign: return c.textAlign;
        default: throw std::logic_error("a per-control value the controls table does not give");
    }
}

}  // namespace

// Works on a copy because the class records are constants shared by every control of the class.
// For BtnTry the Left entry becomes 41 and Caption becomes "Convert", while LockLeft, which is no
// marker, stays false. The order of the entries is kept.
std::vector<PropEntry> RecordFor(const ControlRow& control) {
    const std::span<const PropEntry> base = ClassRecord(control.cls);
    std::vector<PropEntry> record(base.begin(), base.end());
    for (PropEntry& entry : record) {
        if (std::holds_alternative<FromRow>(entry.value)) {
            entry.value = RowValue(entry.prop, control);
        }
    }
    return record;
}

}  // namespace app
