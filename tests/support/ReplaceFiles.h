#pragma once
// Replacing a list of files in one call, for tests of the all-or-nothing replacement: each is
// staged and all are committed together, as Build does with its two.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/FileReplace.h"

namespace testsupport {

struct Replacement {
    std::filesystem::path target;
    platform::FileContent content;
};

inline void ReplaceFiles(const std::vector<Replacement>& files,
                         platform::FileSystemSeam& seam = platform::RealFileSystem()) {
    std::vector<std::filesystem::path> targets;
    targets.reserve(files.size());
    for (const Replacement& r : files) targets.push_back(r.target);
    platform::FileReplacement replacement(targets, seam);
    for (std::size_t i = 0; i < files.size(); ++i) replacement.Stage(i, files[i].content);
    replacement.Commit();
}

}  // namespace testsupport
