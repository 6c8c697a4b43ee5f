#pragma once
// Shared by the bad-input catalogue: a default scenario on disk and loaded, the checks that a
// refusal names what was wrong and changes nothing (Input on every surface that reads it), and
// companions in UTF-16.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "compiler/Build.h"
#include "compiler/Convert.h"
#include "compiler/ScriptXml.h"
#include "platform/Errors.h"
#include "support/ScenarioOnDisk.h"
#include "support/WorkedExample.h"

namespace catalogue {

using testsupport::kWorkedInput;
using testsupport::Listing;
using Scenario = testsupport::ScenarioOnDisk;
using testsupport::Snapshot;

// Input refused alike by Build, Convert and the rendering's parse: each raises
// MalformedXmlError, which `check` is given. Build leaves the scenario `s` as it was, and
// Convert a node cache and index.
inline void ExpectRefusedAsInput(Scenario& s, const std::string& input,
                                 const std::function<void(const platform::MalformedXmlError&)>& check) {
    const Snapshot before(s);
    try {
        compiler::Build(s.state, input);
        ADD_FAILURE() << "Build accepted it";
    } catch (const platform::MalformedXmlError& e) {
        check(e);
    } catch (const platform::Error& e) {
        ADD_FAILURE() << "Build: " << e.what();
    }
    before.ExpectUnchanged(s, "Build");

    scenario::ScenarioState state;
    state.SyntaxCache.resize(1);
    state.SyntaxByIdent[0] = 0;
    const scenario::ScenarioState untouched = state;
    try {
        compiler::Convert(state, input, "-7000");
        ADD_FAILURE() << "Convert accepted it";
    } catch (const platform::MalformedXmlError& e) {
        check(e);
    } catch (const platform::Error& e) {
        ADD_FAILURE() << "Convert: " << e.what();
    }
    EXPECT_TRUE(state == untouched) << "Convert changed the node cache or index";

    try {
        compiler::ParseScriptXml(input);
        ADD_FAILURE() << "the rendering's parse accepted it";
    } catch (const platform::MalformedXmlError& e) {
        check(e);
    }
}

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
