/*
 * Checks that settings survive being written to a text file and read back, also when the file was
 * edited by hand, was changed by another program or can't be read or written. The tests work in a
 * scratch home folder and look both at the values returned and at the exact text of the file.
 * Prefs_SetString changes a value in memory, while Prefs_Store saves it too.
 */
#include "app/prefs.h"

#include "app/state.h"

#include "support/scratch.h"
#include "support/surroundings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class Prefs : public testing::Test {
protected:
    Prefs() { use_as_home(dir); }
    ~Prefs() override { Prefs_Close(); }

    void open_with(std::string_view text)
    {
        write_file(file, text);
        ASSERT_EQ(Prefs_Open(), 0);
    }

    // Must be declared before file, which is built from it.
    ScratchDir dir;
    const std::string file = dir / "config/zeltovar/zeltovar.conf";
};

TEST_F(Prefs, ValuesComeBackAsTypedInTheNextRun)
{
    for (const std::string value :
         {R"(mpv --title="a, b" ; c\n #d)", " padded ", "a=b", "[x]", "@Invalid()", "Ü", ""}) {
        ASSERT_EQ(Prefs_Open(), 0);
        Prefs_Store("PreviewPlayer", value);
        Prefs_Close();
        // The value is written raw, without quotes or escapes. An empty one is stored as well and
        // doesn't turn into the default.
        EXPECT_EQ(read_file(file), "[General]\nPreviewPlayer=" + value + "\n");
        ASSERT_EQ(Prefs_Open(), 0);
        EXPECT_EQ(Prefs_GetString("PreviewPlayer", "default"), value);
        EXPECT_EQ(Prefs_GetString("Other", "default"), "default");
    }
}

TEST_F(Prefs, AFolderNameCannotSmuggleInASetting)
{
    open_with("");
    Prefs_Store("MediaDrawer", "/a\nPreviewPlayer=evil");
    // Reads the file again, where a raw line break in the value would have begun a setting of its
    // own.
    ASSERT_EQ(Prefs_Open(), 0);
    EXPECT_EQ(Prefs_GetString("PreviewPlayer"), "");
}

TEST_F(Prefs, ASettingThatCantBeSavedSaysWhy)
{
    // Root may write to a file whatever its permissions say.
    const WithoutPrivileges ordinary_user;
    open_with("");
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
    Prefs_Store("PreviewPlayer", "mpv");
    EXPECT_EQ(App.status.view(), "Can't save " + file + ": Permission denied");
    EXPECT_EQ(read_file(file), "");
}

TEST_F(Prefs, ReadsAFileWrittenByHand)
{
    // The byte order mark is a literal of its own, since a hex escape takes in all hex digits that
    // follow and would swallow the A.
    open_with("\xEF\xBB\xBF"
              "A=no heading\r\n[General]\r\n;B=comment\n  C = spaced \nD=1\nD=2\n"
              "[Other]\nE=not ours\n[General]\nF=no line end");
    // Lines ahead of the first heading count, and the last of two equal keys wins. C loses the
    // spaces around its value, unlike a value whose key touches the equals sign.
    const std::pair<const char *, const char *> cases[] = {
        {"A", "no heading"}, {"B", "-"}, {"C", "spaced"},
        {"D", "2"},          {"E", "-"}, {"F", "no line end"}};
    for (const auto &[key, value] : cases)
        EXPECT_EQ(Prefs_GetString(key, "-"), value) << key;
}

TEST_F(Prefs, SavingKeepsWhatOthersHaveWritten)
{
    open_with("[General]\nLog=1\nLogLevel=info\n");
    Prefs_Store("LogLevel", "trace");
    write_file(file, "# mine\n[General]\nLog=1\nLogLevel=debug\nLog=on\n\n[Other]\nLog=x\n");

    // A save writes just what changed since the last one, so the debug set by others stays. Of the
    // two Log lines the last, which counts on reading, is changed, and the new key goes to the end
    // of its own section.
    Prefs_StoreSwitch("Log", false);
    Prefs_Store("ProxyWidth", "480");
    EXPECT_EQ(
        read_file(file),
        "# mine\n[General]\nLog=1\nLogLevel=debug\nLog=0\nProxyWidth=480\n\n[Other]\nLog=x\n");
}

TEST_F(Prefs, AFailedSaveLeavesTheFileAndIsMadeUpByTheNext)
{
    open_with("[General]\nLog=1\n");
    Prefs_SetString("Log", "0");
    // The temporary lives to the end of the full expression, so the disk is full during the save
    // and no longer afterwards.
    const int result = (FullDisk(4), Prefs_Save());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_file(file), "[General]\nLog=1\n");

    Prefs_Store("AHIUnit", "2");
    EXPECT_EQ(read_file(file), "[General]\nLog=0\nAHIUnit=2\n");
}

TEST_F(Prefs, AnUnreadableFileMeansDefaultsAndIsNotReplaced)
{
    write_file(file, "Log=0\n");
    const WithoutPrivileges ordinary_user;
    fs::permissions(file, fs::perms::owner_write);

    EXPECT_EQ(Prefs_Open(), -1);
    Prefs_SetString("LogLevel", "trace");
    // After a failed open a value that is set isn't kept.
    EXPECT_EQ(Prefs_GetString("LogLevel", "info"), "info");
    EXPECT_EQ(Prefs_Save(), -1);
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(read_file(file), "Log=0\n");
}

TEST_F(Prefs, SwitchesAndNumbers)
{
    // Exactly "0" means off; even "00" and an empty value mean on. The last number is 2^32 + 320,
    // which would come out as 320 if it were cut to 32 bits.
    const struct {
        std::string text;
        bool on;
        int number;
    } cases[] = {{"0", false, 0},   {"00", true, 0},
                 {" 0", true, 0},   {"", true, 0},
                 {"auto", true, 0}, {"320 wide", true, 320},
                 {"-5", true, -5},  {"4294967616", true, INT_MAX}};
    for (const auto &[text, on, number] : cases) {
        open_with("Key=" + text);
        EXPECT_EQ(Prefs_GetSwitch("Key"), on) << text;
        EXPECT_EQ(Prefs_GetNumber("Key"), number) << text;
    }
    EXPECT_TRUE(Prefs_GetSwitch("Unset"));
}

} // namespace
