#pragma once
// A reference to a file or folder, whether or not it exists.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/BinaryStream.h"

namespace platform {

class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(std::filesystem::path path) : path_(std::move(path)) {}

    std::string Name() const;
    FolderItem Parent() const;
    FolderItem Child(std::string_view name) const;
    bool Exists() const;
    const std::filesystem::path& Path() const { return path_; }

    // Raises IoError naming the file and the system's reason when it cannot be opened.
    BinaryStream OpenAsBinaryFile(bool writable) const;

    bool operator==(const FolderItem&) const = default;

private:
    std::filesystem::path path_;
};

}  // namespace platform
