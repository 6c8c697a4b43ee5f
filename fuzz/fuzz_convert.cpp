// Convert and the script text rendering on arbitrary Input. Convert appends one node per row
// and indexes each; a refusal leaves the node cache and index as they were; Convert and the
// rendering refuse the same documents for their nesting.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzScenario.h"
#include "compiler/Convert.h"
#include "compiler/ScriptXml.h"
#include "compiler/XmlRead.h"
#include "platform/Errors.h"
#include "platform/Xml.h"

namespace {

// The first byte picks the text of FldStarting, the rest is Input.
constexpr std::array<std::string_view, 5> kStarting = {"-7000", "", "40000", "2147483647", "0x7FFFFFFE"};

const scenario::ScenarioState& Before() {
    static const scenario::ScenarioState state = [] {
        scenario::ScenarioState s;
        s.SyntaxCache.resize(2);
        s.SyntaxCache[0].ExpIdentity = -6998;
        s.SyntaxCache[1].ExpIdentity = 123;
        s.SyntaxByIdent = {{-6998, 0}, {123, 1}};
        return s;
    }();
    return state;
}

enum class Outcome { Done, Malformed, Refused };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view starting = kStarting[data[0] % kStarting.size()];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    scenario::ScenarioState state = Before();
    Outcome converted = Outcome::Done;
    try {
        const std::vector<std::string> rows = compiler::Convert(state, input, starting);
        const std::size_t first = Before().SyntaxCache.size();
        fuzzscn::Require(state.SyntaxCache.size() == first + rows.size());
        for (std::size_t i = 0; i < first; ++i) {
            fuzzscn::Require(state.SyntaxCache[i] == Before().SyntaxCache[i]);
        }
        for (std::size_t p = first; p < state.SyntaxCache.size(); ++p) {
            const auto it = state.SyntaxByIdent.find(state.SyntaxCache[p].ExpIdentity);
            fuzzscn::Require(it != state.SyntaxByIdent.end() && it->second >= static_cast<int32_t>(p));
        }
    } catch (const platform::MalformedXmlError&) {
        converted = Outcome::Malformed;
    } catch (const platform::RefusedError&) {
        converted = Outcome::Refused;
    }
    if (converted != Outcome::Done) fuzzscn::Require(state == Before());

    Outcome rendered = Outcome::Done;
    try {
        const platform::XmlDocument doc = compiler::ParseScriptXml(input);
        const std::string text = compiler::XmlRead(doc.DocumentElement(), "so far ");
        fuzzscn::Require(text.starts_with("so far "));
    } catch (const platform::MalformedXmlError&) {
        rendered = Outcome::Malformed;
    } catch (const platform::RefusedError&) {
        rendered = Outcome::Refused;
    }
    fuzzscn::Require(converted == rendered);
    return 0;
}
