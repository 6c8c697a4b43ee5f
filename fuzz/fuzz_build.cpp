// Build on arbitrary Input against a synthetic scenario, writing through the in-memory seam: a
// refusal leaves both files and the state as they were; a success leaves a meta file that loads
// with every record Build made, the bytes before and after the inserted run carried over, and a
// companion XML that parses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzScenario.h"
#include "compiler/Build.h"
#include "platform/Errors.h"
#include "platform/XmlParser.h"
#include "scenario/MetaLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzscn::Fixture& f = fuzzscn::TheFixture();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    platform::MemoryFileSystem fs = f.Files(f.xml);
    scenario::ScenarioState state = f.loaded;
    try {
        fuzzscn::Require(compiler::Build(state, input, fs) == compiler::kBuildDone);
    } catch (const platform::Error& e) {
        fuzzscn::Require(state == f.loaded);
        fuzzscn::Require(fs.files.size() == 2 && fs.files.at(f.files.meta).content == f.meta &&
                         fs.files.at(f.files.xml).content == f.xml);
        fuzzscn::Require(std::string_view(e.what()).size() > 20);
        return 0;
    }
    fuzzscn::Require(fs.files.size() == 2);
    const std::string& meta = fs.files.at(f.files.meta).content;
    namespace L = scenario::layout;
    // The insertion point of the default scenario is ScriptTable + 0x400.
    const std::size_t insertAt = static_cast<std::size_t>(f.loaded.ScriptTable) + L::kStringTrailerSize;
    fuzzscn::Require(meta.size() >= f.meta.size());
    fuzzscn::Require(meta.compare(0, L::kScriptStringDataSize, f.meta, 0, L::kScriptStringDataSize) == 0);
    fuzzscn::Require(meta.compare(meta.size() - (f.meta.size() - insertAt), std::string::npos, f.meta,
                                  insertAt, std::string::npos) == 0);
    fuzzscn::Require(state.SyntaxBlock.Size() % L::kSyntaxRecordSize == 0);
    const std::size_t records = state.SyntaxBlock.Size() / L::kSyntaxRecordSize;

    scenario::ScenarioState fresh;
    scenario::LoadScenario(fresh, platform::FolderItem(f.files.meta), fs);  // a refusal here is a finding
    fuzzscn::Require(fresh.SyntaxCache.size() == (records > 1 ? records : 0));
    fuzzscn::Require(fresh.LengthIntoStrings == state.LengthIntoStrings);
    // The companion XML parses again (a refusal raises, which is a finding).
    platform::XmlHandler ignore;
    platform::ParseXml(fs.files.at(f.files.xml).content, platform::XmlSource::FileBytes, ignore);
    return 0;
}
