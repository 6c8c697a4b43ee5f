// Writes the seed corpora: make_corpus <dir> fills <dir>/<target>/ for every fuzz target with
// small files made by the synthetic-file helper.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzScenario.h"
#include "compiler/Build.h"
#include "support/MetaFileBuilder.h"

namespace {

namespace fs = std::filesystem;

void WriteSeeds(const fs::path& dir, const std::string& target, const std::vector<std::string>& seeds) {
    const fs::path folder = dir / target;
    fs::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        testsupport::WriteFile(folder / ("seed-" + std::to_string(i)), seeds[i]);
    }
}

std::vector<std::string> MetaSeeds() {
    std::vector<std::string> seeds;
    testsupport::MetaSpec plain;
    seeds.push_back(testsupport::BuildMeta(plain));

    seeds.push_back(testsupport::BuildMeta(fuzzscn::RichSpec()));

    // A refused one: the anchor count is 0.
    testsupport::MetaSpec noAnchor;
    noAnchor.anchorCount = 0;
    noAnchor.fileSize = 0x600;
    seeds.push_back(testsupport::BuildMeta(noAnchor));

    // What Build leaves from the worked input.
    const fuzzscn::Fixture& f = fuzzscn::TheFixture();
    platform::MemoryFileSystem memory = f.Files(f.xml);
    scenario::ScenarioState state = f.loaded;
    compiler::Build(state, fuzzscn::kWorkedInput, memory);
    seeds.push_back(memory.files.at(f.files.meta).content);
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <dir>\n");
        return 2;
    }
    const fs::path dir = argv[1];
    WriteSeeds(dir, "fuzz_loader", MetaSeeds());
    // Layouts at the edges of what Build may rewrite: the syntax data just inside and outside
    // the room before the script string data, and an insertion point at the end of the file.
    std::vector<std::string> layouts = {testsupport::BuildMeta({})};
    for (const uint32_t d : {0x582u, 0x581u, 0x1F00u, 0x1F01u}) {
        testsupport::MetaSpec spec;
        spec.syntaxData = d;
        layouts.push_back(testsupport::BuildMeta(spec));
    }
    testsupport::MetaSpec noTail;
    noTail.fileSize = 0x2400;
    layouts.push_back(testsupport::BuildMeta(noTail));
    WriteSeeds(dir, "fuzz_rewrite", layouts);
    std::vector<std::string> inputs = fuzzscn::InputSeeds();
    WriteSeeds(dir, "fuzz_build", inputs);
    // fuzz_convert takes one byte for the text of FldStarting before Input.
    for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].insert(0, 1, static_cast<char>(i));
    WriteSeeds(dir, "fuzz_convert", inputs);
    WriteSeeds(dir, "fuzz_companion", fuzzscn::CompanionSeeds());
    return 0;
}
