// The record defaults, the scenario state of a new window, the companion XML name rule and the
// file type scnr.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileType.h"
#include "platform/FolderItem.h"
#include "scenario/FileTypes1.h"
#include "scenario/Loader.h"
#include "scenario/Records.h"
#include "scenario/ScenarioState.h"

namespace {

using scenario::ScenarioState;

// Pins what freshly built records and states hold, which changes the state's equality notices, how
// a companion XML is named, and how the scnr file type is registered. The record, state and name
// tests work on local objects, so their order does not matter. The file type test works on a
// registry and a type pointer shared by the whole process, and therefore resets both at its start
// and end.
TEST(Records, NewObjectsHoldTheirDefaults) {
    const scenario::Syntax n;
    EXPECT_EQ(n.ExpIdentity, 0);
    EXPECT_EQ(n.EngineIdentity, -1);
    EXPECT_EQ(n.ExpType, 0);
    EXPECT_EQ(n.SibExpPointer, -1);
    EXPECT_EQ(n.ScriptTableOffset, 0);
    EXPECT_EQ(n.ScriptValue, 0);
    EXPECT_EQ(n.KidExpPointer, 0);
    EXPECT_EQ(n.offset, 0);
    EXPECT_EQ(n.ValueType, 0);
    EXPECT_EQ(n.Command, "");

    const scenario::ScriptHeader s;
    EXPECT_EQ(s.Name, "");
    // An OR is zero only when every operand is zero, since no set bit can cancel another, so one
    // expectation covers four fields. A failure shows the combined bits, not the field.
    EXPECT_EQ(s.Type | s.ReturnType | s.ExpPointer | s.Offset, 0);
    const scenario::GlobalHeader g;
    EXPECT_EQ(g.Name, "");
    EXPECT_EQ(g.Type | g.ExpPointer | g.Offset, 0);
    const scenario::Reflexive r;
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.Offset, 0);
}

TEST(ScenarioState, NewWindowHoldsTheInitialValues) {
    const ScenarioState s;
    EXPECT_TRUE(s.SyntaxCache.empty());
    EXPECT_TRUE(s.ScriptHeaderCache.empty());
    EXPECT_TRUE(s.GlobalHeaderCache.empty());
    EXPECT_TRUE(s.SyntaxByIdent.empty());
    EXPECT_TRUE(s.ScriptsByName.empty());
    EXPECT_TRUE(s.GlobalsByName.empty());
    EXPECT_FALSE(s.ScnrMeta.has_value());
    EXPECT_FALSE(s.ScnrXml.has_value());
    // The outer parentheses are needed: the preprocessor does not group by braces, so the comma in
    // {0, 0} would otherwise split the macro's arguments.
    EXPECT_EQ(s.GlobalsReflexive, (scenario::Reflexive{0, 0}));
    EXPECT_EQ(s.ScriptsReflexive, (scenario::Reflexive{0, 0}));
    EXPECT_EQ(s.SyntaxBlock.Size(), 0u);
    EXPECT_EQ(s.StrBlock.Size(), 0u);
    EXPECT_EQ(s.CurrentSyntaxNumber, -7309);
    EXPECT_EQ(s.OriganalSyntaxNumber, -7309);
    // A braced list in a range-for needs one element type, so a field of another type cannot join
    // it.
    for (const int32_t v : {s.ScnrMagic, s.ScriptTable, s.ScriptNode, s.ScriptTableSize,
                            s.SyntaxDataSize, s.LengthIntoStrings, s.SyntaxCount, s.RealSyn}) {
        EXPECT_EQ(v, 0);
    }
}

TEST(ScenarioState, EqualitySeesEveryKindOfField) {
    const ScenarioState fresh;
    ScenarioState s;
    // A zero key with a zero value still adds an entry, so equality must compare the entries and
    // not just look for non-zero values.
    s.SyntaxByIdent[0] = 0;
    EXPECT_FALSE(s == fresh);
    // Going back to the fresh state leaves a single difference for the next expectation to detect.
    s = fresh;
    s.StrBlock.Append("b");
    EXPECT_FALSE(s == fresh);
    s = fresh;
    s.ScnrXml = platform::FolderItem("x");
    EXPECT_FALSE(s == fresh);
    s = fresh;
    s.GlobalsReflexive.Offset = 1;
    EXPECT_FALSE(s == fresh);
}

TEST(CompanionXml, NameRule) {
    struct Case {
        const char* meta;
        const char* xml;
    };
    // The rows show that only the first ".meta" and the first ".scnr" go, wherever they stand,
    // before ".scnr.xml" is appended: "a.scnr.b.scnr.meta" becomes "a.scnr.b.scnr", then
    // "a.b.scnr", then "a.b.scnr.scnr.xml".
    const Case cases[] = {
        {"map.scnr.meta", "map.scnr.xml"},
        {"map.scnr", "map.scnr.xml"},
        {"a.scnr.b.scnr.meta", "a.b.scnr.scnr.xml"},
        {"map.meta", "map.scnr.xml"},
        {"plain", "plain.scnr.xml"},
        // Only ".meta" and ".scnr" as written are removed.
        {"Map.SCNR.META", "Map.SCNR.META.scnr.xml"},
        {"x.metadata.scnr.meta", "xdata.meta.scnr.xml"},
    };
    const platform::FolderItem folder("/some/folder");
    for (const Case& c : cases) {
        const platform::FolderItem xml = scenario::CompanionXml(folder.Child(c.meta));
        EXPECT_EQ(xml.Name(), c.xml) << c.meta;
        EXPECT_EQ(xml.Parent(), folder) << c.meta;
    }
}

TEST(FileTypes1, RegisteredOnceOnTheFirstConversionToText) {
    platform::ClearFileTypeRegistry();
    scenario::FileTypes1::Release();
    EXPECT_EQ(scenario::FileTypes1::Scnr(), nullptr);

    scenario::FileTypes1::Initialize();
    platform::FileType* type = scenario::FileTypes1::Scnr();
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Name, "scnr");
    EXPECT_EQ(type->Extensions, ".scnr.meta");
    EXPECT_EQ(type->MacType, "???");
    EXPECT_EQ(type->MacCreator, "???");
    EXPECT_EQ(type->MacType.size(), 3u);
    EXPECT_TRUE(type->Registered());

    // Start-up registered it; asking for its text (as each open dialog does) registers nothing.
    ASSERT_EQ(platform::RegisteredFileTypes().size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(type->ToText(), "scnr");
    // Stops the test unless exactly one entry exists, which also guards the [0] below.
    ASSERT_EQ(platform::RegisteredFileTypes().size(), 1u);
    const platform::RegisteredFileType& r = platform::RegisteredFileTypes()[0];
    EXPECT_EQ(r.name, "scnr");
    EXPECT_EQ(r.creator, "???");
    EXPECT_EQ(r.type, "???");
    EXPECT_EQ(r.extension, ".scnr.meta");
    EXPECT_EQ(scenario::FileTypes1::Scnr(), type);

    scenario::FileTypes1::Release();
    EXPECT_EQ(scenario::FileTypes1::Scnr(), nullptr);
    platform::ClearFileTypeRegistry();
}

}  // namespace
