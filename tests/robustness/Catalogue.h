#pragma once
// Shared by the bad-input catalogue: a default scenario on disk and loaded, and the checks that
// a refusal names what was wrong and changes nothing.
#include <filesystem>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace catalogue {

// One script "x" whose only statement is sleep with the 16-bit value 30.
inline constexpr std::string_view kWorkedInput =
    "<scripts><script NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">"
    "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
    "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
    "</ScriptCommand></script></scripts>";

inline std::set<std::string> Listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// A scenario of the builder's defaults (or the given spec) written and loaded.
struct Scenario {
    testsupport::TempDir dir;
    testsupport::ScenarioFiles files;
    scenario::ScenarioState state;

    explicit Scenario(const testsupport::MetaSpec& spec = {},
                      const std::string& xml = testsupport::BuildCompanionXml(
                          testsupport::DefaultCompanionEntries())) {
        files = testsupport::WriteScenario(dir.Path(), spec, xml);
        scenario::LoadScenario(state, platform::FolderItem(files.meta));
    }
};

// Both files, the folder's listing and the state, to compare after a refusal.
struct Snapshot {
    explicit Snapshot(const Scenario& s)
        : meta(testsupport::ReadFile(s.files.meta)),
          xml(std::filesystem::is_regular_file(s.files.xml) ? testsupport::ReadFile(s.files.xml) : "<none>"),
          state(s.state), listing(Listing(s.dir.Path())) {}

    void ExpectUnchanged(const Scenario& s, const std::string& what) const {
        EXPECT_EQ(testsupport::ReadFile(s.files.meta), meta) << what << ": the meta file changed";
        EXPECT_EQ(std::filesystem::is_regular_file(s.files.xml) ? testsupport::ReadFile(s.files.xml) : "<none>", xml)
            << what << ": the companion XML changed";
        EXPECT_TRUE(s.state == state) << what << ": the state changed";
        EXPECT_EQ(Listing(s.dir.Path()), listing) << what << ": files were left behind";
    }

    std::string meta, xml;
    scenario::ScenarioState state;
    std::set<std::string> listing;
};

// Whether the message holds every one of the given parts.
inline ::testing::AssertionResult Says(std::string_view message,
                                       std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        if (message.find(part) == std::string_view::npos) {
            return ::testing::AssertionFailure() << "\"" << message << "\" lacks \"" << part << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

// UTF-8 text as UTF-16 bytes behind a byte order mark, so that a companion in that encoding can
// be written as readable literals.
inline std::string Utf16(std::string_view utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto unit = [&](uint32_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t c = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(more) + 1;
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

}  // namespace catalogue
