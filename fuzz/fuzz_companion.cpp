// The companion-XML update on arbitrary XML text, reached through Build with the in-memory seam:
// a refusal leaves both files and the state as they were; a success writes the same meta file
// as with a well-formed companion XML, and a companion XML that parses again and whose size is
// linear in the input's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzScenario.h"
#include "compiler/Build.h"
#include "platform/Errors.h"
#include "platform/Xml.h"

namespace {

// The meta file Build writes for the worked input; it does not depend on the companion XML.
const std::string& ReferenceMeta() {
    static const std::string meta = [] {
        const fuzzscn::Fixture& f = fuzzscn::TheFixture();
        platform::MemoryFileSystem fs = f.Files(f.xml);
        scenario::ScenarioState state = f.loaded;
        compiler::Build(state, fuzzscn::kWorkedInput, fs);
        return fs.files.at(f.files.meta).content;
    }();
    return meta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzscn::Fixture& f = fuzzscn::TheFixture();
    const std::string& reference = ReferenceMeta();
    const std::string xml(reinterpret_cast<const char*>(data), size);
    platform::MemoryFileSystem fs = f.Files(xml);
    scenario::ScenarioState state = f.loaded;
    try {
        fuzzscn::Require(compiler::Build(state, fuzzscn::kWorkedInput, fs) == compiler::kBuildDone);
    } catch (const platform::Error& e) {
        fuzzscn::Require(state == f.loaded);
        fuzzscn::Require(fs.files.size() == 2 && fs.files.at(f.files.meta).content == f.meta &&
                         fs.files.at(f.files.xml).content == xml);
        fuzzscn::Require(std::string_view(e.what()).find("companion XML") != std::string_view::npos);
        return 0;
    }
    fuzzscn::Require(fs.files.size() == 2 && fs.files.at(f.files.meta).content == reference);
    const std::string& written = fs.files.at(f.files.xml).content;
    // Linear in the input: indentation, escaping and the appended entry, never the depth squared.
    fuzzscn::Require(written.size() <= 80 * size + 512);
    const platform::XmlDocument out = platform::XmlDocument::ParseBytes(written);
    fuzzscn::Require(!out.DocumentElement().IsNull());
    return 0;
}
