// File items: a path with its name, parent and children.
#include "platform/FolderItem.h"

#include <system_error>

namespace platform {

std::string FolderItem::Name() const {
    // "a/b/" names "b", as a folder's name should.
    std::filesystem::path p = path_;
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p.filename().string();
}

FolderItem FolderItem::Parent() const {
    std::filesystem::path p = path_;
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return FolderItem(p.parent_path());
}

FolderItem FolderItem::Child(std::string_view name) const { return FolderItem(path_ / name); }

bool FolderItem::Exists() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

}  // namespace platform
