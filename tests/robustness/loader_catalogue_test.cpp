// Bad meta files: each loads exactly as the format reads or is refused with a message naming the
// file and what was out of range, leaving a state that already holds a scenario as it was.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "platform/Errors.h"
#include "scenario/MetaLayout.h"

namespace {

namespace L = scenario::layout;
using testsupport::Hex;
using testsupport::Put16;
using testsupport::Put32;

constexpr uint32_t kMagic = 0x00400000;  // the builder's default pointer bias

// Each string spells one 20-byte syntax record byte by byte as it lies in the file, low byte
// first: "A0 86 01 00" is 100000.
std::string Record(const std::string& hex) { return Hex(hex); }

// A small scenario with every list: three syntax records at 0x600 (texts "begin" and "sleep" at
// ScriptTable 0x2000), two scripts at 0x1800, two globals at 0x1C00.
testsupport::MetaSpec RichSpec() {
    testsupport::MetaSpec spec;
    // The index of the last record, not a count: 2 stands for three records.
    spec.lastSlot = 2;
    // Bytes 12 to 15 of a record hold its text offset, counted from ScriptTable. The three records
    // use 0, 6 and -1, so the last one's text starts one byte before the table, at 0x1FFF.
    spec.syntaxRecords = {Record("77 E3 02 00 00 00 08 00 FF FF FF FF 00 00 00 00 78 E3 78 E3"),
                          Record("78 E3 FF FF 08 00 09 00 FF FF FF FF 06 00 00 00 A0 86 01 00"),
                          Record("00 00 FF FF 06 00 09 00 FF FF FF FF FF FF FF FF 00 00 F0 41")};
    // The loader takes 0x400 off this size to get LengthIntoStrings; here that leaves 0xC, the 12
    // bytes of text set below.
    spec.scriptTableSize = 0x40C;
    // The explicit length keeps the embedded zero bytes; without it the string would end after
    // "begin". "begin" and its zero take 6 bytes, which puts "sleep" at offset 6.
    spec.stringData = std::string("begin\0sleep\0", 12);
    spec.scripts = {{"x", 1, 4, -7300}, {"second", 2, 0, -7290}};
    spec.globals = {{"g", 3, 0, -7280}, {"h", 4, 0, -7270}};
    return spec;
}

std::string Rich() { return testsupport::BuildMeta(RichSpec()); }

// The rich scenario without its two lists, so that only the syntax data is read after the
// main block.
std::string RichWithoutLists() {
    // Only the counts are zeroed; the list bytes stay in place. A file cut inside the syntax data
    // has lost the lists too, and with their counts still set the refusal could name a list
    // instead of the syntax records.
    std::string b = Rich();
    Put32(b, L::kScriptsCount, 0);
    Put32(b, L::kGlobalsCount, 0);
    return b;
}

std::string Cut(std::string bytes, std::size_t length) {
    // Works on its own copy. A length beyond the current size would pad with zero bytes instead of
    // cutting, so callers pass offsets inside the file.
    bytes.resize(length);
    return bytes;
}

// Upper-case digits without leading zeros, since the result is compared with offsets in the
// loader's messages as well as used in case names.
std::string Hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// One file and what loading it must do. The bytes come from a function, so a file is built only
// when its case runs. A case with an empty refusal must supply check, because the test calls it
// unconditionally and an empty std::function throws.
struct Case {
    std::string name;
    std::function<std::string()> bytes;
    std::vector<std::string> refusal;  // parts of the message; empty: the file loads
    std::function<void(const scenario::ScenarioState&)> check = nullptr;  // a load, on a fresh state
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const uint32_t fields[] = {L::kAnchorCount,        L::kAnchorPointer,        L::kSyntaxDataSize,
                               L::kSyntaxDataPointer,  L::kScriptStringDataSize, L::kScriptStringDataPointer,
                               L::kScriptsCount,       L::kScriptsPointer,       L::kGlobalsCount,
                               L::kGlobalsPointer};
    // Truncated at and inside every main-block field.
    for (const uint32_t at : fields) {
        // Cuts before the field, after its first byte and one byte short of its four. Whatever
        // lies further on is gone as well, yet the message has to name this field.
        for (const uint32_t into : {0u, 1u, 3u}) {
            // The lambda runs long after these loops have ended, so it captures the offsets by
            // value.
            cases.push_back({"main block cut at " + Hex32(at + into), [=] { return Cut(Rich(), at + into); },
                             {"main-block field at " + Hex32(at), "outside the file"}});
        }
    }
    cases.push_back({"empty file", [] { return std::string(); },
                     {"main-block field at 0x30", "outside the file, which is 0x0 bytes long"}});

    // Truncated inside every list: each record's read bytes, and the last one just complete.
    const struct {
        const char* what;
        uint32_t first;
        uint32_t stride;
        // How much of a record the loader needs. For header records this is kept apart from the
        // stride, as a record may be complete for the loader before its full 92 bytes are there.
        uint32_t readBytes;
        int count;
        // The builder of the uncut file, chosen so that the list under test is the first thing
        // found missing.
        std::string (*base)();
    } lists[] = {
        {"script header records", 0x1800, L::kHeaderRecordSize, L::kScriptHeaderReadBytes, 2, Rich},
        {"global header records", 0x1C00, L::kHeaderRecordSize, L::kGlobalHeaderReadBytes, 2, Rich},
        {"syntax records", 0x600 + L::kSyntaxHeadSize, L::kSyntaxRecordSize, L::kSyntaxRecordSize, 3,
         RichWithoutLists},
    };
    for (const auto& l : lists) {
        for (int k = 0; k < l.count; ++k) {
            // Nothing of the record, half of what is read, and one byte too few. For example, the
            // second script record with nothing left gives 0x1800 + 92 = 0x185C. Cuts in the two
            // header lists also remove the texts at 0x2000, so the lists must be reported ahead of
            // the texts.
            for (const uint32_t into : {0u, l.readBytes / 2, l.readBytes - 1}) {
                const uint32_t length = l.first + l.stride * static_cast<uint32_t>(k) + into;
                cases.push_back({std::string(l.what) + " cut in record " + std::to_string(k) + " at " + Hex32(length),
                                 [=, base = l.base] { return Cut(base(), length); },
                                 {l.what, "outside the file"}});
            }
        }
    }
    // The index is a 16-bit field at 0x62E, so a length of 0x62F leaves just its first byte.
    cases.push_back({"syntax head cut inside the last slot index", [] { return Cut(RichWithoutLists(), 0x600 + 0x2F); },
                     {"last slot index at 0x62E", "outside the file"}});

    // Pointers below 0 and past the end.
    const struct {
        const char* what;
        uint32_t field;
        // The first thing read through this pointer, which is what the refusal has to name.
        const char* said;
    } pointers[] = {
        {"syntax data", L::kSyntaxDataPointer, "last slot index"},
        {"script string data", L::kScriptStringDataPointer, "the text of syntax record"},
        {"scripts list", L::kScriptsPointer, "script header records"},
        {"globals list", L::kGlobalsPointer, "global header records"},
    };
    for (const auto& p : pointers) {
        // (The syntax data's head lies 0x24 and more bytes after its pointer, so -1 would wrap
        // back into the file.)
        for (const uint32_t offset : {0xFFFFFFC0u, 0xFFFFFF00u, 0x80000000u, 0x3000u, 0x2FFFu, 0x7FFFFFF0u}) {
            if (p.field == L::kScriptStringDataPointer && offset == 0x2FFFu) continue;
            cases.push_back({std::string(p.what) + " pointer to " + Hex32(offset), [=] {
                                 std::string b = Rich();
                                 // Unsigned addition wraps, which is how negative offsets are
                                 // stored: 0xFFFFFFC0, or -64, becomes 0x003FFFC0. For the syntax
                                 // data even the last slot index, 0x2E further on, is then still
                                 // below zero, at -18.
                                 Put32(b, p.field, offset + kMagic);
                                 return b;
                             },
                             {p.said, "outside the file"}});
        }
    }
    // A list whose offsets wrap past 0x7FFFFFFF to negative positions.
    cases.push_back({"scripts list wrapping past 0x7FFFFFFF", [] {
                         std::string b = Rich();
                         // 0x7FFFFFA4 + 92 is exactly 0x80000000, so the second record's offset
                         // turns negative in signed 32-bit arithmetic.
                         Put32(b, L::kScriptsPointer, 0x7FFFFFA4u + kMagic);
                         return b;
                     },
                     {"script header records", "outside the file"}});

    // Huge and negative counts and sizes.
    for (const uint32_t field : {L::kScriptsCount, L::kGlobalsCount}) {
        const bool scripts = field == L::kScriptsCount;
        const char* what = scripts ? "script header records" : "global header records";
        // The last: one record more than the file holds from the list's offset.
        for (const uint32_t huge : {0x7FFFFFFFu, 0x01000000u, scripts ? 68u : 57u}) {
            cases.push_back({std::string(what) + " count " + Hex32(huge), [=] {
                                 std::string b = Rich();
                                 Put32(b, field, huge);
                                 return b;
                             },
                             {what, std::to_string(huge) + " records", "outside the file"}});
        }
        // A count below 1 is an empty list, not a fault, and the syntax records must still load.
        for (const uint32_t negative : {0xFFFFFFFFu, 0x80000000u, 0u}) {
            cases.push_back({std::string(what) + " count " + Hex32(negative), [=] {
                                 std::string b = Rich();
                                 Put32(b, field, negative);
                                 return b;
                             },
                             {}, [field](const scenario::ScenarioState& s) {
                                 EXPECT_EQ(field == L::kScriptsCount ? s.ScriptHeaderCache.size()
                                                                     : s.GlobalHeaderCache.size(),
                                           0u);
                                 EXPECT_EQ(s.SyntaxCache.size(), 3u);
                             }});
        }
    }
    cases.push_back({"last slot index 0x7FFF", [] {
                         std::string b = Rich();
                         // The largest positive 16-bit index. The record count is one more, 32768,
                         // which no longer fits in 16 signed bits.
                         Put16(b, 0x600 + L::kHeadLastSlot, 0x7FFF);
                         return b;
                     },
                     {"syntax records", "32768 records", "outside the file"}});
    // Zero means no records at all, although an index of 2 means three. 0xFFFF and 0x8000 are read
    // as -1 and -32768, and SyntaxCount keeps that signed value.
    for (const uint16_t none : {uint16_t{0}, uint16_t{0xFFFF}, uint16_t{0x8000}}) {
        cases.push_back({"last slot index " + Hex32(none), [=] {
                             std::string b = Rich();
                             Put16(b, 0x600 + L::kHeadLastSlot, none);
                             return b;
                         },
                         {}, [none](const scenario::ScenarioState& s) {
                             EXPECT_TRUE(s.SyntaxCache.empty());
                             EXPECT_EQ(s.SyntaxCount, static_cast<int16_t>(none));
                             EXPECT_EQ(s.ScriptHeaderCache.size(), 2u);
                         }});
    }
    // The two size fields bound nothing: they are taken as they are.
    cases.push_back({"sizes -1 and 0x80000000", [] {
                         std::string b = Rich();
                         Put32(b, L::kSyntaxDataSize, 0xFFFFFFFF);
                         Put32(b, L::kScriptStringDataSize, 0x80000000);
                         return b;
                     },
                     {}, [](const scenario::ScenarioState& s) {
                         EXPECT_EQ(s.SyntaxDataSize, -1);
                         EXPECT_EQ(s.ScriptTableSize, INT32_MIN);
                         // INT32_MIN less 0x400.
                         EXPECT_EQ(s.LengthIntoStrings, 0x7FFFFC00);  // wraps
                         EXPECT_EQ(s.SyntaxCache.size(), 3u);
                     }});
    // Unlike the two list counts, an anchor count below 1 refuses the whole file.
    for (const uint32_t anchor : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        cases.push_back({"anchor count " + Hex32(anchor), [=] {
                             std::string b = Rich();
                             Put32(b, L::kAnchorCount, anchor);
                             return b;
                         },
                         {"is not a scenario meta file", "anchor reflexive", "below 1"}});
    }

    // Texts without a zero byte up to the end of the file end there.
    cases.push_back({"last global's name runs to the end of the file", [] {
                         // The file ends right after the bytes read of the second global, well
                         // before the texts at 0x2000. The last slot index is therefore set to 0,
                         // or the missing texts would refuse the file first.
                         std::string b = Cut(Rich(), 0x1C00 + 92 + L::kGlobalHeaderReadBytes);
                         Put16(b, 0x600 + L::kHeadLastSlot, 0);  // no texts at 0x2000
                         b.replace(0x1C00 + 92, L::kGlobalHeaderReadBytes, L::kGlobalHeaderReadBytes, 'N');
                         return b;
                     },
                     {}, [](const scenario::ScenarioState& s) {
                         ASSERT_EQ(s.GlobalHeaderCache.size(), 2u);
                         EXPECT_EQ(s.GlobalHeaderCache[1].Name, std::string(L::kGlobalHeaderReadBytes, 'N'));
                         // With no zero byte to stop it, the name runs on over the type field,
                         // whose two bytes are therefore both 'N', 0x4E.
                         EXPECT_EQ(s.GlobalHeaderCache[1].Type, 0x4E4E);
                         EXPECT_EQ(s.GlobalsByName.at(std::string(L::kGlobalHeaderReadBytes, 'N')), 1);
                     }});
    cases.push_back({"a syntax text runs to the end of the file", [] {
                         // Keeps eight bytes from 0x2000. The text at offset 6 is then "sl", ended
                         // by the file and not by a zero byte.
                         std::string b = Cut(Rich(), 0x2008);
                         b.replace(0x2000, 8, std::string("BEGIN\0sl", 8));
                         return b;
                     },
                     {}, [](const scenario::ScenarioState& s) {
                         ASSERT_EQ(s.SyntaxCache.size(), 3u);
                         EXPECT_EQ(s.SyntaxCache[0].Command, "BEGIN");
                         EXPECT_EQ(s.SyntaxCache[1].Command, "sl");
                         // Starts at 0x1FFF, on a filler byte, and runs on to the zero after
                         // "BEGIN". The literal is split because 'B' and 'E' are hex digits and
                         // would be taken into the \xA5 escape.
                         EXPECT_EQ(s.SyntaxCache[2].Command, "\xA5" "BEGIN");  // offset -1
                     }});
    // A text may lack its zero byte but not its first byte: one that starts exactly where the file
    // ends is refused.
    cases.push_back({"a syntax text starting at the end of the file", [] { return Cut(Rich(), 0x2000); },
                     {"the text of syntax record 0 starts at 0x2000", "outside the file"}});
    // Texts are taken as the bytes they are.
    cases.push_back({"non-UTF-8 names and texts", [] {
                         testsupport::MetaSpec spec = RichSpec();
                         spec.scripts[0].name = "\xFF\xFE\x80";
                         spec.globals[0].name = "\xC3\x28";
                         // Two extra zero bytes keep the second text at offset 6, where record 1
                         // looks for it. It is a four-byte UTF-8 sequence without its last byte.
                         spec.stringData = std::string("\xE9t\xE9\0\0\0\xF0\x9F\x98\0", 10);
                         return testsupport::BuildMeta(spec);
                     },
                     {}, [](const scenario::ScenarioState& s) {
                         ASSERT_EQ(s.SyntaxCache.size(), 3u);
                         EXPECT_EQ(s.SyntaxCache[0].Command, "\xE9t\xE9");
                         EXPECT_EQ(s.SyntaxCache[1].Command, "\xF0\x9F\x98");
                         EXPECT_EQ(s.ScriptHeaderCache[0].Name, "\xFF\xFE\x80");
                         EXPECT_EQ(s.ScriptsByName.at("\xFF\xFE\x80"), 0);
                         EXPECT_EQ(s.GlobalHeaderCache[0].Name, "\xC3\x28");
                     }});
    // 30,001 records whose texts all start in one 200 KiB run without a zero byte.
    cases.push_back({"texts beyond four times the file's size", [] {
                         testsupport::MetaSpec spec;
                         spec.lastSlot = 30000;
                         spec.scriptTable = 0xA0000;
                         spec.scriptsOffset = spec.globalsOffset = 0x600;
                         spec.fileSize = 0xA0000 + 200 * 1024;
                         std::string b = testsupport::BuildMeta(spec);
                         for (uint32_t k = 0; k <= 30000; ++k) {
                             // Each text runs from 0x1000 into the run to the end of the file,
                             // 200,704 bytes. The file has 860,160 bytes, so the limit is
                             // 3,440,640 and the 18th text passes it; all 30,001 would take about
                             // 6 GB.
                             Put32(b, 0x600 + L::kSyntaxHeadSize + 20 * k + L::kRecTextOffset, 0x1000);
                         }
                         b.replace(0xA0000, 200 * 1024, 200 * 1024, 'T');
                         return b;
                     },
                     {"texts together would exceed four times its size"}});
    return cases;
}

TEST(LoaderCatalogue, EachBadFileLoadsAsTheFormatReadsOrIsRefused) {
    const catalogue::Scenario loaded;  // the state the bad files are loaded into
    const std::filesystem::path bad = loaded.dir.Path() / "bad.scnr.meta";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(bad, c.bytes());
        // A new copy for each case, so no case sees what an earlier one loaded.
        scenario::ScenarioState state = loaded.state;
        if (c.refusal.empty()) {
            // A throw here ends the whole test, so the cases after it do not run.
            ASSERT_NO_THROW(scenario::LoadScenario(state, platform::FolderItem(bad)));
            EXPECT_EQ(state.ScnrMeta, platform::FolderItem(bad));
            // The details are checked on a second load into an empty state, where nothing left
            // over from the earlier scenario can make a check pass.
            scenario::ScenarioState fresh;
            scenario::LoadScenario(fresh, platform::FolderItem(bad));
            c.check(fresh);
            continue;
        }
        // Only RefusedError is caught; another exception type escapes and fails the test.
        try {
            scenario::LoadScenario(state, platform::FolderItem(bad));
            ADD_FAILURE() << "loaded";
        } catch (const platform::RefusedError& e) {
            EXPECT_TRUE(catalogue::Says(e.what(), {bad.string()}));
            for (const std::string& part : c.refusal) EXPECT_TRUE(catalogue::Says(e.what(), {part}));
        }
        // Compares the whole state, so a loader that fills it piece by piece before refusing is
        // caught here.
        EXPECT_TRUE(state == loaded.state);
    }
}

TEST(LoaderCatalogue, AMissingFileIsRefusedWithItsName) {
    const catalogue::Scenario loaded;
    scenario::ScenarioState state = loaded.state;
    const std::filesystem::path missing = loaded.dir.Path() / "gone.scnr.meta";
    try {
        scenario::LoadScenario(state, platform::FolderItem(missing));
        // A file that cannot be opened is an IoError, not the RefusedError given for bad contents;
        // the state must be kept just the same.
        ADD_FAILURE() << "loaded";
    } catch (const platform::IoError& e) {
        EXPECT_TRUE(catalogue::Says(e.what(), {"gone.scnr.meta"}));
    }
    EXPECT_TRUE(state == loaded.state);
}

// A meta file reached through a symbolic link loads, and its companion XML is named after the
// link, beside it.
TEST(LoaderCatalogue, AMetaFileThroughASymbolicLinkLoads) {
    const catalogue::Scenario target;
    const std::filesystem::path link = target.dir.Path() / "linked.scnr.meta";
    // The test creates no linked.scnr.xml, so loading must not depend on the companion being
    // there.
    std::filesystem::create_symlink(target.files.meta, link);
    scenario::ScenarioState state;
    scenario::LoadScenario(state, platform::FolderItem(link));
    EXPECT_EQ(state.ScnrMeta, platform::FolderItem(link));
    EXPECT_EQ(state.ScnrXml, platform::FolderItem(target.dir.Path() / "linked.scnr.xml"));
    // Shows that the contents were read through the link, while both paths above keep the link's
    // own name.
    EXPECT_EQ(state.ScriptTable, target.state.ScriptTable);
}

}  // namespace
