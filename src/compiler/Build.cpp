#include "compiler/Build.h"

#include <utility>
#include <vector>

#include "compiler/CompanionXml.h"
#include "compiler/Compile.h"
#include "compiler/Rewrite.h"
#include "platform/Errors.h"

namespace compiler {
namespace {

std::string Quoted(const platform::FolderItem& file) {
    return "\"" + file.Name() + "\"";
}

std::string ReadCompanion(const platform::FolderItem& xml, platform::FileSystemSeam& fs) {
    try {
        return fs.ReadAll(xml.Path());
    } catch (const platform::Error& e) {
        throw platform::RefusedError("Build refused: the companion XML " + Quoted(xml) +
                                     " is missing or cannot be read (" + e.what() +
                                     "). Build changed nothing.");
    }
}

}  // namespace

std::string Build(scenario::ScenarioState& state, std::string_view input,
                  platform::FileSystemSeam& fs) {
    CompileResult compiled = Compile(state, input);
    if (!state.ScnrMeta || !state.ScnrXml) {
        throw platform::MissingObjectError("Build needs a scenario: load a meta file first.");
    }
    const platform::FolderItem& metaFile = *state.ScnrMeta;
    const platform::FolderItem& xmlFile = *state.ScnrXml;

    MetaRewrite rewrite;
    {
        std::string meta;
        try {
            meta = fs.ReadAll(metaFile.Path());
        } catch (const platform::Error& e) {
            throw platform::RefusedError("Build refused: the meta file " + Quoted(metaFile) +
                                         " cannot be read (" + e.what() + ").");
        }
        rewrite = RewriteMeta(std::move(meta), state, compiled);
    }  // the old bytes go before the companion XML is loaded

    std::string xmlBytes = UpdateScnrXml(ReadCompanion(xmlFile, fs), rewrite.InsertedLength,
                                         rewrite.InsertOffset, rewrite.AddedChunks,
                                         xmlFile.Name());

    std::vector<platform::Replacement> files;
    files.push_back({metaFile.Path(), std::move(rewrite.Meta)});
    files.push_back({xmlFile.Path(), std::move(xmlBytes)});
    try {
        platform::ReplaceFiles(files, fs);
    } catch (const platform::IoError& e) {
        throw platform::IoError(std::string("Build could not write its files: ") + e.what() +
                                " Nothing was built.");
    }

    state.SyntaxBlock = std::move(compiled.SyntaxBlock);
    state.StrBlock = std::move(compiled.StrBlock);
    state.LengthIntoStrings = compiled.LengthIntoStrings;
    state.CurrentSyntaxNumber = compiled.CurrentSyntaxNumber;
    state.RealSyn = compiled.RealSyn;
    return std::string(kBuildDone);
}

}  // namespace compiler
