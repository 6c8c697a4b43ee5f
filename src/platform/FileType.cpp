#include "platform/FileType.h"

#include <algorithm>

namespace platform {

namespace {

std::vector<RegisteredFileType>& Registry() {
    static std::vector<RegisteredFileType> registry;
    return registry;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string FileType::ToText() {
    if (!registered_) {
        Registry().push_back({Name, MacCreator, MacType, Extensions});
        registered_ = true;
    }
    return Name;
}

bool FileType::Matches(const std::string& fileName) const {
    // Letter case is ignored, as file dialogs filter.
    if (Extensions.empty() || fileName.size() < Extensions.size()) return false;
    return std::equal(Extensions.begin(), Extensions.end(),
                      fileName.end() - static_cast<std::ptrdiff_t>(Extensions.size()),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

const std::vector<RegisteredFileType>& RegisteredFileTypes() { return Registry(); }

void ClearFileTypeRegistry() { Registry().clear(); }

}  // namespace platform
