// File types and their registry for the open dialog.
#include "platform/FileType.h"

namespace platform {

namespace {

std::vector<RegisteredFileType>& Registry() {
    static std::vector<RegisteredFileType> registry;
    return registry;
}

}  // namespace

std::string FileType::ToText() {
    if (!registered_) {
        Registry().push_back({Name, MacCreator, MacType, Extensions});
        registered_ = true;
    }
    return Name;
}

const std::vector<RegisteredFileType>& RegisteredFileTypes() { return Registry(); }

void ClearFileTypeRegistry() { Registry().clear(); }

}  // namespace platform
