#pragma once
// Build: compile Input, rewrite the meta file and update the companion XML, all or nothing.
#include <string>
#include <string_view>

#include "platform/FileReplace.h"
#include "scenario/ScenarioState.h"

namespace compiler {

inline constexpr std::string_view kBuildDone = "done!";

// Returns "done!" on success and then commits the build counters and buffers to the state.
// Any refusal or failure raises (a platform::Error, or std::logic_error for a state the code
// cannot reach); both files and the state stay as they were, unless the error says otherwise
// in its Kept().
std::string Build(scenario::ScenarioState& state, std::string_view input,
                  platform::FileSystemSeam& fs = platform::RealFileSystem());

}  // namespace compiler
