#pragma once
// The platform tests' scratch folder: the shared one of tests/support, with a way to put a file
// in it, and the shared reads of a file and of a folder's listing.
#include <filesystem>
#include <string>

#include "support/MetaFileBuilder.h"

namespace platform_test {

class Scratch : public testsupport::TempDir {
public:
    std::filesystem::path Put(const std::string& name, const std::string& bytes) const {
        const auto p = Path() / name;
        testsupport::WriteFile(p, bytes);
        return p;
    }
};

inline std::string Slurp(const std::filesystem::path& p) { return testsupport::ReadFile(p); }
using testsupport::Listing;

}  // namespace platform_test
