// The loader on arbitrary meta-file bytes, loaded into a state that already holds a scenario:
// a refusal leaves that state exactly as it was; a load only appends, and its texts stay within
// four times the file's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzScenario.h"
#include "platform/Errors.h"

namespace {

// Every element of `before` is still the first part of `after`.
template <class T>
bool Prefix(const std::vector<T>& before, const std::vector<T>& after) {
    if (after.size() < before.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!(after[i] == before[i])) return false;
    }
    return true;
}

// The fixture's scenario and the rich one loaded into one state, so its caches and indexes hold
// entries a bad load must not disturb.
const scenario::ScenarioState& Base() {
    static const scenario::ScenarioState base = [] {
        const fuzzscn::Fixture& f = fuzzscn::TheFixture();
        scenario::ScenarioState s = f.loaded;
        fuzzscn::LoadBytes(s, "/fuzz/rich.scnr.meta", testsupport::BuildMeta(fuzzscn::RichSpec()));
        return s;
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzscn::Fixture& f = fuzzscn::TheFixture();
    const scenario::ScenarioState& base = Base();
    scenario::ScenarioState state = base;
    try {
        fuzzscn::LoadBytes(state, f.scratch, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::Error& e) {
        fuzzscn::Require(state == base);
        fuzzscn::Require(std::string(e.what()).find("scratch.scnr.meta") != std::string::npos);
        return 0;
    }
    fuzzscn::Require(state.ScnrMeta == platform::FolderItem(f.scratch));
    fuzzscn::Require(Prefix(base.SyntaxCache, state.SyntaxCache));
    fuzzscn::Require(Prefix(base.ScriptHeaderCache, state.ScriptHeaderCache));
    fuzzscn::Require(Prefix(base.GlobalHeaderCache, state.GlobalHeaderCache));
    // The build buffers and counters are not the loader's.
    fuzzscn::Require(state.SyntaxBlock == base.SyntaxBlock && state.StrBlock == base.StrBlock &&
                     state.CurrentSyntaxNumber == base.CurrentSyntaxNumber &&
                     state.RealSyn == base.RealSyn);
    // Every index entry names a node of the cache.
    for (const auto& [id, at] : state.SyntaxByIdent) {
        fuzzscn::Require(at >= 0 && static_cast<std::size_t>(at) < state.SyntaxCache.size() &&
                         state.SyntaxCache[static_cast<std::size_t>(at)].ExpIdentity == id);
    }
    std::size_t texts = 0;
    for (std::size_t i = base.SyntaxCache.size(); i < state.SyntaxCache.size(); ++i) {
        texts += state.SyntaxCache[i].Command.size();
    }
    for (std::size_t i = base.ScriptHeaderCache.size(); i < state.ScriptHeaderCache.size(); ++i) {
        texts += state.ScriptHeaderCache[i].Name.size();
    }
    for (std::size_t i = base.GlobalHeaderCache.size(); i < state.GlobalHeaderCache.size(); ++i) {
        texts += state.GlobalHeaderCache[i].Name.size();
    }
    fuzzscn::Require(texts <= 4 * size);
    return 0;
}
