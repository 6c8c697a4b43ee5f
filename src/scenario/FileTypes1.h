#pragma once
// The tool's one file type, "scnr": scenario meta files (".scnr.meta").
#include "platform/FileType.h"

namespace scenario::FileTypes1 {

void Initialize();             // creates, sets up and registers the file type
platform::FileType* Scnr();    // the file type; null before Initialize and after Release
void Release();                // at shut-down

}  // namespace scenario::FileTypes1
