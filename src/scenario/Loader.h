#pragma once
// Reading a scenario meta file into the scenario state.
#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "scenario/ScenarioState.h"

namespace scenario {

// Loads the file, read through `fs`, into the state: appends to the caches, sets index entries
// key by key, and sets ScnrMeta and ScnrXml. A file that cannot be read as a scenario is refused
// with an error naming the file and what was wrong, and the state is left exactly as it was.
void LoadScenario(ScenarioState& state, const platform::FolderItem& file,
                  platform::FileSystemSeam& fs = platform::RealFileSystem());

// The companion XML beside a meta file: the name with the first ".meta", then the first ".scnr"
// removed, plus ".scnr.xml", in the same folder.
platform::FolderItem CompanionXml(const platform::FolderItem& metaFile);

}  // namespace scenario
