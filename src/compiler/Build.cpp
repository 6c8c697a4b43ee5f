#include "compiler/Build.h"

#include <stdexcept>
#include <utility>
#include <vector>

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
    const platform::FolderItem& metaFile = *state.ScnrMeta;
    const platform::FolderItem& xmlFile = *state.ScnrXml;

    // The old bytes are rewritten in place, so they go before the companion XML is read.
    MetaRewrite rewrite = RewriteMeta(fs.ReadAll(metaFile.Path()), state, compiled);

    std::string xmlBytes = UpdateScnrXml(fs.ReadAll(xmlFile.Path()), rewrite.InsertedLength,
                                         rewrite.InsertOffset, rewrite.AddedChunks,
                                         xmlFile.Name());

    std::vector<platform::Replacement> files;
    files.push_back({metaFile.Path(), std::move(rewrite.Meta)});
    files.push_back({xmlFile.Path(), std::move(xmlBytes)});
    platform::ReplaceFiles(files, fs);

    state.SyntaxBlock = std::move(compiled.SyntaxBlock);
    state.StrBlock = std::move(compiled.StrBlock);
    state.LengthIntoStrings = compiled.LengthIntoStrings;
    state.CurrentSyntaxNumber = compiled.CurrentSyntaxNumber;
    state.RealSyn = compiled.RealSyn;
    return std::string(kBuildDone);
}

}  // namespace compiler
