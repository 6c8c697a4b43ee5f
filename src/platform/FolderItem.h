#pragma once
// A reference to a file or folder, whether or not it exists.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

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

    bool operator==(const FolderItem&) const = default;

private:
    std::filesystem::path path_;
};

}  // namespace platform
