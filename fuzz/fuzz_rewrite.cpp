// Build's rewrite against arbitrary meta-file bytes that load: Build refuses a layout it cannot
// write safely, leaving both files and the state as they were, or writes only where it should:
// the bytes before its first write and the tail after the insertion point are carried over, and
// the result loads again with every record Build made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzScenario.h"
#include "compiler/Build.h"
#include "platform/Errors.h"
#include "scenario/MetaLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace L = scenario::layout;
    const fuzzscn::Fixture& f = fuzzscn::TheFixture();
    const std::string meta(reinterpret_cast<const char*>(data), size);
    platform::MemoryFileSystem fs;
    fs.files[f.scratch].content = meta;
    scenario::ScenarioState loaded;
    try {
        scenario::LoadScenario(loaded, platform::FolderItem(f.scratch), fs);
    } catch (const platform::Error&) {
        return 0;  // the loader's target covers refused loads
    }
    const std::filesystem::path xmlPath = loaded.ScnrXml->Path();
    fs.files[xmlPath].content = f.xml;
    scenario::ScenarioState state = loaded;
    try {
        fuzzscn::Require(compiler::Build(state, fuzzscn::kWorkedInput, fs) == compiler::kBuildDone);
    } catch (const platform::Error&) {
        fuzzscn::Require(state == loaded);
        fuzzscn::Require(fs.files.size() == 2 && fs.files.at(f.scratch).content == meta &&
                         fs.files.at(xmlPath).content == f.xml);
        return 0;
    }
    const std::string& built = fs.files.at(f.scratch).content;
    const uint64_t d = static_cast<uint32_t>(loaded.ScriptNode) - L::kScriptNodeFromSyntaxData;
    const uint64_t insertion = static_cast<uint64_t>(static_cast<uint32_t>(loaded.ScriptTable)) + L::kStringTrailerSize;
    fuzzscn::Require(insertion <= meta.size() && built.size() >= meta.size());
    const std::size_t untouched = static_cast<std::size_t>(std::min<uint64_t>(L::kScriptStringDataSize, d + L::kHeadLastSlot));
    fuzzscn::Require(built.compare(0, untouched, meta, 0, untouched) == 0);
    const std::size_t tail = meta.size() - static_cast<std::size_t>(insertion);
    fuzzscn::Require(built.compare(built.size() - tail, tail, meta, static_cast<std::size_t>(insertion), tail) == 0);

    scenario::ScenarioState fresh;
    scenario::LoadScenario(fresh, platform::FolderItem(f.scratch), fs);  // a refusal here is a finding
    const std::size_t records = state.SyntaxBlock.Size() / L::kSyntaxRecordSize;
    fuzzscn::Require(fresh.SyntaxCache.size() == (records > 1 ? records : 0));
    fuzzscn::Require(fresh.ScriptHeaderCache.size() == 1 && fresh.ScriptHeaderCache[0].Name == "x");
    return 0;
}
