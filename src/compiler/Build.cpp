// Build: compile, rewrite the meta file and update the companion XML, committed together.
#include "compiler/Build.h"

#include <functional>
#include <future>
#include <stdexcept>
#include <utility>

#include "compiler/CompanionXml.h"
#include "compiler/Compile.h"
#include "compiler/Rewrite.h"
#include "platform/Errors.h"

namespace compiler {

std::string Build(scenario::ScenarioState& state, std::string_view input,
                  platform::FileSystemSeam& fs) {
    CompileResult compiled = Compile(state, input);
    if (!state.ScnrMeta || !state.ScnrXml) {
        throw std::logic_error("a scenario passed the compile's check without its two files");
    }
    const std::filesystem::path meta = state.ScnrMeta->Path();
    const std::filesystem::path xml = state.ScnrXml->Path();

    // Only the bytes before the script string data are read; the rest of the file follows the
    // new bytes from file to file.
    const uint64_t length = fs.Size(meta);
    const MetaRewrite rewrite =
        RewriteMeta(fs.Read(meta, 0, HeadLength(state, length)), length, state, compiled);

    // The companion's pass needs nothing of the meta file's write, so the two run side by side:
    // the companion is written as its pass makes it, in a second thread, while this one writes
    // the meta file. Every path out of here waits for that thread (a dropped future does), and
    // a failure on either side leaves both files as they were.
    const std::string bytes = fs.ReadAll(xml);
    platform::FileReplacement replacement({meta, xml}, fs);
    std::future<void> companion = std::async(std::launch::async, [&] {
        platform::FileContent newXml;
        newXml.produce = [&](const std::function<void(std::string_view)>& write) {
            UpdateScnrXml(bytes, rewrite.at.InsertedLength, rewrite.at.InsertOffset,
                          rewrite.at.AddedChunks, state.ScnrXml->Name(), write);
        };
        replacement.Stage(1, newXml);
    });
    platform::FileContent newMeta(rewrite.Head);
    newMeta.tailOf = meta;
    newMeta.tailFrom = static_cast<uint32_t>(rewrite.at.InsertOffset);
    replacement.Stage(0, newMeta);
    companion.get();
    replacement.Commit();

    state.SyntaxBlock = std::move(compiled.SyntaxBlock);
    state.StrBlock = std::move(compiled.StrBlock);
    state.LengthIntoStrings = compiled.LengthIntoStrings;
    state.CurrentSyntaxNumber = compiled.CurrentSyntaxNumber;
    state.RealSyn = compiled.RealSyn;
    return std::string(kBuildDone);
}

}  // namespace compiler
