// File items and file types: names, parents and children, existence, and registration.
#include "platform/FolderItem.h"

#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/FileType.h"

using namespace platform;
using platform_test::Scratch;

namespace {

// Checks three things about files: how a path splits into name, parent and child, that existence
// holds for folders as well as files, and that converting a file type to text is what enters it in
// a shared registry.
TEST(FolderItem, NameParentChild) {
    const FolderItem f("/data/maps/level.scnr.meta");
    EXPECT_EQ(f.Name(), "level.scnr.meta");
    EXPECT_EQ(f.Parent().Path(), "/data/maps");
    EXPECT_EQ(f.Parent().Name(), "maps");
    EXPECT_EQ(f.Parent().Child("level.scnr.xml").Path(), "/data/maps/level.scnr.xml");
    // A trailing slash adds no empty last part, so the parent is /data and not /data/maps.
    EXPECT_EQ(FolderItem("/data/maps/").Name(), "maps");
    EXPECT_EQ(FolderItem("/data/maps/").Parent().Path(), "/data");
}

TEST(FolderItem, Exists) {
    Scratch scratch;
    const auto p = scratch.Put("x", "");
    EXPECT_TRUE(FolderItem(p).Exists());
    EXPECT_TRUE(FolderItem(scratch.Path()).Exists());
    EXPECT_FALSE(FolderItem(scratch.Path() / "y").Exists());
}

TEST(FileType, RegistersOnceOnFirstConversionToText) {
    // Entries left by an earlier test would break the empty check and the size of 1 below.
    ClearFileTypeRegistry();
    FileType t;
    t.Name = "scnr";
    t.Extensions = ".scnr.meta";
    t.MacType = "???";
    t.MacCreator = "???";
    EXPECT_FALSE(t.Registered());
    EXPECT_TRUE(RegisteredFileTypes().empty());
    EXPECT_EQ(t.ToText(), "scnr");
    // The repeat must add no second entry.
    EXPECT_EQ(t.ToText(), "scnr");
    EXPECT_TRUE(t.Registered());
    ASSERT_EQ(RegisteredFileTypes().size(), 1u);
    const RegisteredFileType& r = RegisteredFileTypes()[0];
    EXPECT_EQ(r.name, "scnr");
    EXPECT_EQ(r.extension, ".scnr.meta");
    EXPECT_EQ(r.type, "???");
    EXPECT_EQ(r.creator, "???");
    ClearFileTypeRegistry();
    EXPECT_TRUE(RegisteredFileTypes().empty());
}

}  // namespace
