// Inputs the fuzz targets found, kept as regression tests. Each was undefined behaviour that
// only the sanitizer build reports, so these tests matter most there.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "compiler/Build.h"
#include "compiler/ScriptXml.h"
#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/MetaLayout.h"
#include "support/MetaFileBuilder.h"

namespace {

// A ten-digit decimal attribute overflowed the fast path of the number reader.
TEST(FuzzFindings, TenDigitNumbersSaturateWithoutOverflow) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"2222222222", std::numeric_limits<int32_t>::max()},
        {"-2222222222", std::numeric_limits<int32_t>::min()},
        {"1234567890", 1234567890},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"999999999", 999999999},
        {"99999999999999999999", std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compiler::NumberOf(c.text), c.expected) << c.text;
        EXPECT_EQ(compiler::NumberOf(std::string_view(c.text)), c.expected) << c.text;
    }
}

// A document without scripts makes no syntax record; copying the empty record run passed a null
// pointer to memcpy.
TEST(FuzzFindings, DocumentWithoutScriptsBuilds) {
    testsupport::TempDir dir;
    const std::string xml = testsupport::BuildCompanionXml(testsupport::DefaultCompanionEntries());
    const auto files = testsupport::WriteScenario(dir.Path(), testsupport::MetaSpec{}, xml);
    scenario::ScenarioState state;
    scenario::LoadScenario(state, platform::FolderItem(files.meta));
    const std::string before = testsupport::ReadFile(files.meta);

    platform::MemoryFileSystem fs;
    fs.files[files.meta].content = before;
    fs.files[files.xml].content = xml;
    ASSERT_EQ(compiler::Build(state, "<scripts/>", fs), "done!");

    const std::string& after = fs.files.at(files.meta).content;
    // No records: the head says -1, 0, -7310 and 0; "begin" and two pad bytes are inserted.
    EXPECT_EQ(after.substr(0x600 + scenario::layout::kHeadLastSlot, 10),
              testsupport::Hex("FF FF 00 00 72 E3 00 00 00 00"));
    EXPECT_EQ(after.substr(scenario::layout::kScriptStringDataSize, 4), testsupport::Hex("06 04 00 00"));
    ASSERT_EQ(after.size(), before.size() + 8);
    EXPECT_EQ(after.substr(0x2000, 6), std::string("begin\0", 6));
    EXPECT_EQ(after.substr(0x2408), before.substr(0x2400));
}

}  // namespace
