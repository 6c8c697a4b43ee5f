#pragma once
// A registered file type: what the open dialog offers. Registered with the registry at most
// once, on its first conversion to text.
#include <string>
#include <vector>

namespace platform {

class FileType {
public:
    std::string Name;
    std::string Extensions;  // one extension, leading dot included: ".scnr.meta"
    std::string MacType;
    std::string MacCreator;

    // The text form: the name. The first call registers the type.
    std::string ToText();
    bool Registered() const { return registered_; }

private:
    bool registered_ = false;
};

// The process-wide registry the open dialog filters by.
struct RegisteredFileType {
    std::string name, creator, type, extension;
};
const std::vector<RegisteredFileType>& RegisteredFileTypes();
void ClearFileTypeRegistry();  // at shut-down

}  // namespace platform
