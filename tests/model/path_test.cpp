/*
 * Checks how paths are split, made relative to a folder and joined again. Paths come in two
 * styles, with slashes from the root or with a volume name and a colon, and much of the tables is
 * about colons that belong to a file name. Making a path relative and joining it must give back
 * the same text, or the path has to stay as it was.
 */
#include "model/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Path, FolderAndFile)
{
    // A colon ends a volume name only if no slash comes before it, so "Work:a.mov" is absolute and
    // "./take 10:15.mp4" is not.
    const struct {
        const char *path, *dir, *file;
        bool absolute;
    } cases[] = {
        {"Work:Films/a.mov", "Work:Films", "a.mov", true},
        {"Work:a.mov", "Work:", "a.mov", true},
        {"a.mov", "", "a.mov", false},
        {"/a.mov", "/", "a.mov", true},
        {"/home/u/take 10:15.mp4", "/home/u", "take 10:15.mp4", true},
        {"./take 10:15.mp4", ".", "take 10:15.mp4", false},
        {"", "", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZT_PathDir(c.path), c.dir);
        EXPECT_STREQ(ZT_PathFile(c.path), c.file);
        EXPECT_EQ(ZT_PathIsAbsolute(c.path), c.absolute) << c.path;
    }
}

TEST(Path, RelativeOnesJoinBack)
{
    // "take 10:15.mp4" gets "./" in front, or it would read as a volume; in "day 1/10:15.mp4" the
    // slash comes first and none is needed. Joining takes that "./" off again, so
    // "/home/u/./10:15.mp4" would come back without its own and is left absolute.
    const struct {
        const char *dir, *path, *relative; // null = it stays as it is
    } cases[] = {
        {"Work:Films", "Work:Films/a.mov", "a.mov"},
        {"Work:", "Work:Films/a.mov", "Films/a.mov"},
        {"Work:Films", "Data:b.mov", nullptr},
        {"/home/u", "/home/u/Bücher/a b.mp4", "Bücher/a b.mp4"},
        {"/home/u/", "/home/u/a.mp4", "a.mp4"},
        {"/", "/home/a.mp4", "home/a.mp4"},
        {"/home/u", "/home/u/take 10:15.mp4", "./take 10:15.mp4"},
        {"/home/u", "/home/u/day 1/10:15.mp4", "day 1/10:15.mp4"},
        {"/home/u", "/home/u/ a.mp4", "./ a.mp4"},
        {"/home/u", "/home/u/./a.mp4", "./a.mp4"},
        {"/home/odd:", "/home/odd:/a.mp4", "a.mp4"},
        {"/home/odd:", "/home/odd:a.mp4", nullptr},
        {"/home/u", "/home/u/./10:15.mp4", nullptr},
        {"/home/u", "/home/u//a.mp4", nullptr},
        {"/home/u", "/home/U/a.mp4", nullptr},
        {"/home/u", "/home/user/a.mp4", nullptr},
        {"/home/u", "/home/u/", nullptr},
        {"/home/u", "/home", nullptr},
        {"", "/home/a.mp4", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ZT_Path path;
        EXPECT_EQ(ZT_PathRelative(c.dir, c.path, &path), c.relative != nullptr);
        // On refusal the output holds the full path, not an empty one.
        EXPECT_STREQ(path.c_str(), c.relative ? c.relative : c.path);
        // Input and output are the same object here, so joining must not clear its output before
        // it has read the path.
        EXPECT_EQ(ZT_PathJoin(c.dir, path, &path), 0);
        EXPECT_STREQ(path.c_str(), c.path);
    }
}

TEST(Path, CaseDoesNotMatterOnAVolume)
{
    ZT_Path path;
    // On a volume the case is ignored, while "/home/u" and "/home/U" above are different folders.
    EXPECT_TRUE(ZT_PathRelative("work:films", "Work:Films/a.mov", &path));
    EXPECT_EQ(path.view(), "a.mov");
}

TEST(Path, NeverCut)
{
    // This is 3 + 508 = 511 characters, the most a path can hold. Without the root's slash 510
    // remain, and "./" would make them 512.
    const std::string longest = "/a:" + std::string(508, 'n');
    ZT_Path path;
    EXPECT_FALSE(ZT_PathRelative("/", longest, &path)); // no room for "./"
    EXPECT_EQ(path.view(), longest);

    EXPECT_EQ(ZT_PathJoin("/d", std::string(509, 'n'), &path), -1);
    EXPECT_EQ(ZT_PathJoin("/d", longest + "n", &path), -1);
    // Both failed joins have left the old value in place.
    EXPECT_EQ(path.view(), longest);
    EXPECT_EQ(ZT_PathJoin("/d", std::string(508, 'n'), &path), 0);
}

} // namespace
